#pragma once

#include <string>

namespace Orvia::System::Device::Usb::Helpers
{
    // A line of the gadget code for the person running the setup tool. The setup tool runs
    // without a logger: there the line goes to standard error, since standard output carries
    // only the result document. Under a logger it is a System log line.
    void ReportError(const std::string& message);
    void ReportWarning(const std::string& message);
}
