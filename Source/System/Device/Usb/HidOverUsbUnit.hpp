#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvia::System::Device::Usb::Helpers
{
    // The systemd unit that runs the setup tool at `executable` with its enable command once at
    // every boot; nothing when systemd cannot start that path (CanStartFromUnit).
    std::optional<std::string> MakeServiceUnit(std::string_view executable);

    // The first lines of every unit MakeServiceUnit makes, whatever program it starts.
    std::string_view ServiceUnitHeading();

    // Whether systemd runs `executable` from a unit: an absolute path of a file that still
    // exists, free of the characters systemd refuses in an executable's name (quotes, the
    // backslash and control characters).
    bool CanStartFromUnit(std::string_view executable);

    // `path` as the executable of a systemd command line: unchanged when every character is
    // taken literally, else double-quoted with C escapes and '%' doubled, so that systemd
    // neither splits it nor expands anything in it.
    std::string QuoteUnitExecutable(std::string_view path);

    // The absolute path of the running program as the kernel gives it ("/proc/self/exe"), or
    // empty when it cannot be read.
    std::string RunningExecutable();
}
