#include "System/Device/Usb/HidOverUsbUnit.hpp"

#include <filesystem>

#include <fmt/format.h>

namespace Orvia::System::Device::Usb::Helpers
{
    namespace
    {
        constexpr std::string_view s_serviceTemplate = "[Unit]\n"
                                                       "Description=Setup Orvia HID Gadget\n"
                                                       "After=multi-user.target\n"
                                                       "\n"
                                                       "[Service]\n"
                                                       "Type=oneshot\n"
                                                       "ExecStart=%binary%\n"
                                                       "RemainAfterExit=yes\n"
                                                       "\n"
                                                       "[Install]\n"
                                                       "WantedBy=multi-user.target\n"
                                                       "\n";
        constexpr std::string_view s_binaryPlaceholder = "%binary%";
        constexpr std::string_view s_executableName = "Tessaly";
        // The short option of the enable command.
        constexpr std::string_view s_enableOption = " -ehu";

        bool IsLiteralInUnit(char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string_view("/._-+,:@=").find(c) != std::string_view::npos;
        }
    }

    std::string QuoteUnitExecutable(std::string_view path)
    {
        bool literal = !path.empty();
        for (const char c : path)
        {
            literal = literal && IsLiteralInUnit(c);
        }
        if (literal)
        {
            return std::string(path);
        }
        // A blank would split the word, a line feed would end the line and start a directive of
        // its own, '%' would be expanded. (The executable, unlike the arguments, takes '$' as it is.)
        std::string quoted = "\"";
        for (const char c : path)
        {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\\' || c == '"')
            {
                quoted += '\\';
                quoted += c;
            }
            else if (c == '%')
            {
                quoted += c;
                quoted += c;
            }
            else if (byte < 0x20 || byte >= 0x7F)
            {
                quoted += fmt::format("\\x{:02x}", byte);
            }
            else
            {
                quoted += c;
            }
        }
        return quoted + "\"";
    }

    std::string MakeServiceUnit(const std::string& applicationFolder)
    {
        const std::filesystem::path executable = std::filesystem::path(applicationFolder) / s_executableName;
        std::string unit(s_serviceTemplate);
        unit.replace(unit.find(s_binaryPlaceholder), s_binaryPlaceholder.size(),
                     QuoteUnitExecutable(executable.string()) + std::string(s_enableOption));
        return unit;
    }
}
