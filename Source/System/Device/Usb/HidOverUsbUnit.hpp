#pragma once

#include <string>
#include <string_view>

namespace Orvia::System::Device::Usb::Helpers
{
    // The systemd unit that runs the setup tool's enable command once at every boot, for the
    // setup tool in `applicationFolder`.
    std::string MakeServiceUnit(const std::string& applicationFolder);

    // `path` as the executable of a systemd command line: unchanged when every character is
    // taken literally, else double-quoted with C escapes and '%' doubled, so that systemd
    // neither splits it nor expands anything in it.
    std::string QuoteUnitExecutable(std::string_view path);
}
