/*
 * Builds the text of a systemd unit from a fixed template by putting the running program's path,
 * quoted for systemd, and the enable option in place of %binary%. CanStartFromUnit decides whether
 * MakeServiceUnit makes a unit at all, and QuoteUnitExecutable quotes only a path with characters
 * systemd would not take literally. ServiceUnitHeading exposes the template's first lines, which
 * stay the same whatever path goes in. RunningExecutable supplies the path from /proc/self/exe.
 */
#include "System/Device/Usb/HidOverUsbUnit.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace Orvia::System::Device::Usb::Helpers
{
    namespace
    {
        // Type=oneshot with RemainAfterExit=yes makes systemd run ExecStart once and count the
        // service active afterwards; WantedBy is what systemctl enable links into
        // multi-user.target.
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
        // The template's "[Unit]" line and its Description line.
        constexpr std::string_view s_heading = s_serviceTemplate.substr(0, s_serviceTemplate.find("After="));
        // The template holds this exactly once, and MakeServiceUnit replaces that one occurrence.
        constexpr std::string_view s_binaryPlaceholder = "%binary%";
        // The short option of the enable command.
        constexpr std::string_view s_enableOption = " -ehu";

        bool IsLiteralInUnit(char c)
        {
            // ASCII only, and without blanks, quotes, backslash, '%' or '$': any of these forces
            // quoting.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string_view("/._-+,:@=").find(c) != std::string_view::npos;
        }
    }

    std::string_view ServiceUnitHeading()
    {
        return s_heading;
    }

    std::string QuoteUnitExecutable(std::string_view path)
    {
        // An empty path is never literal, so it comes back as two double quotes rather than
        // nothing.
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
        // Example: "/opt/my app%" becomes "\"/opt/my app%%\"": the blank stays inside the quotes
        // and '%' is doubled.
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
                // Control and non-ASCII bytes become \x escapes, e.g. a line feed gives \x0a and
                // byte 0xC3 gives \xc3.
                quoted += fmt::format("\\x{:02x}", byte);
            }
            else
            {
                quoted += c;
            }
        }
        return quoted + "\"";
    }

    bool CanStartFromUnit(std::string_view executable)
    {
        constexpr std::string_view deleted = " (deleted)";
        // Linux shows " (deleted)" after the link target of /proc/self/exe once the file is gone,
        // so such a path names nothing that can start.
        if (executable.empty() || executable.front() != '/' || executable.ends_with(deleted))
        {
            return false;
        }
        for (const char c : executable)
        {
            const auto byte = static_cast<unsigned char>(c);
            // Bytes above 0x7F pass here; QuoteUnitExecutable escapes them. Example:
            // "/usr/bin/tool" passes, "tool" fails for lacking the leading '/'.
            if (c == '"' || c == '\'' || c == '\\' || byte < 0x20 || byte == 0x7F)
            {
                return false;
            }
        }
        return true;
    }

    std::optional<std::string> MakeServiceUnit(std::string_view executable)
    {
        if (!CanStartFromUnit(executable))
        {
            return std::nullopt;
        }
        std::string unit(s_serviceTemplate);
        // Example: "/usr/bin/orvia" gives the line "ExecStart=/usr/bin/orvia -ehu".
        unit.replace(unit.find(s_binaryPlaceholder), s_binaryPlaceholder.size(),
                     QuoteUnitExecutable(executable) + std::string(s_enableOption));
        return unit;
    }

    std::string RunningExecutable()
    {
        std::error_code error;
        // With an error_code, read_symlink returns an empty path on failure, so this gives an
        // empty string, which CanStartFromUnit rejects.
        return std::filesystem::read_symlink("/proc/self/exe", error).string();
    }
}
