/*
 * Sends the gadget code's error and warning lines to the application's System log when one exists,
 * and otherwise to standard error with a type prefix.
 */
#include "System/Device/Usb/HidOverUsbMessage.hpp"

#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"

#include <iostream>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Usb::Helpers
{
    namespace
    {
        bool HasLogger()
        {
            // The instance is checked first, so GetApplicationLogger is only called when an
            // application exists.
            return Runtime::Application::s_instance != nullptr && Log::GetApplicationLogger() != nullptr;
        }

        void WriteToStandardError(const char* type, const std::string& message)
        {
            // Example: type "Warning" and message "x" give the line "Warning: x".
            std::cerr << type << ": " << message << '\n' << std::flush;
        }
    }

    void ReportError(const std::string& message)
    {
        if (!HasLogger())
        {
            WriteToStandardError("Error", message);
            return;
        }
        ORVIA_LOG(System, Error, message);
    }

    void ReportWarning(const std::string& message)
    {
        if (!HasLogger())
        {
            WriteToStandardError("Warning", message);
            return;
        }
        ORVIA_LOG(System, Warning, message);
    }
}
