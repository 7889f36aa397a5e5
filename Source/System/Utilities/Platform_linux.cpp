/*
 * Supplies the Linux answers to the platform queries. The type is always LinuxX11 and the
 * architecture comes from the uname machine name. Version and label come from the os-release
 * key=value file, which ReadOsRelease parses anew on every call.
 */
#include "System/Utilities/Platform.hpp"

#include "System/Utilities/String.hpp"

#include <sys/utsname.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace Orvia::System::Utilities
{
    namespace
    {
        // Tried in this order; the first one that opens is the only one read.
        const std::array<std::string, 2> s_osReleaseFiles = {"/etc/os-release", "/usr/lib/os-release"};

        // The dictionary read from the os-release file; empty when there is none.
        std::unordered_map<std::string, std::string> ReadOsRelease()
        {
            std::unordered_map<std::string, std::string> dictionary;
            Helpers::ParseOsReleaseDict(dictionary);
            return dictionary;
        }
    }

    Platform::Type Platform::GetTypePlatform()
    {
        return Type::LinuxX11;
    }

    Platform::Architecture Platform::GetArchitecturePlatform()
    {
        utsname names{};
        // A failed uname yields an empty machine name, which maps to Undefined.
        const std::string machine = uname(&names) == 0 ? names.machine : "";
        return Helpers::GetArchitectureFromMachine(machine);
    }

    Platform::Version Platform::GetVersionPlatform()
    {
        const std::unordered_map<std::string, std::string> dictionary = ReadOsRelease();
        const auto version = dictionary.find("VERSION");
        // With no VERSION key the result is the all-zero Version.
        return version == dictionary.end() ? Version{} : ParseVersionString(version->second);
    }

    std::string Platform::GetLabelPlatform()
    {
        const std::unordered_map<std::string, std::string> dictionary = ReadOsRelease();
        const auto label = dictionary.find("PRETTY_NAME");
        // Without PRETTY_NAME the label falls back to the type name, "LinuxX11".
        return label == dictionary.end() ? std::string(Helpers::GetTypeName(GetTypePlatform())) : label->second;
    }

    std::string Platform::GetLastErrorStringPlatform()
    {
        return std::strerror(errno);
    }

    bool Helpers::ParseOsReleaseDict(std::unordered_map<std::string, std::string>& dictionary)
    {
        return ParseOsReleaseDict(dictionary, s_osReleaseFiles);
    }

    bool Helpers::ParseOsReleaseDict(std::unordered_map<std::string, std::string>& dictionary,
                                     std::span<const std::string> candidates)
    {
        std::ifstream file;
        for (const std::string& candidate : candidates)
        {
            file.open(candidate);
            if (file.is_open())
            {
                break;
            }
            // Resets the fail state left by the failed open before the next candidate is tried.
            file.clear();
        }
        if (!file.is_open())
        {
            // No file opened: the answer reflects only entries the caller put in beforehand.
            return !dictionary.empty();
        }
        std::string line;
        while (std::getline(file, line))
        {
            // Only a '#' in the first column marks a comment.
            if (line.empty() || line.front() == '#')
            {
                continue;
            }
            // Splitting at the first '=' lets values contain '='.
            const std::size_t separator = line.find('=');
            if (separator == std::string::npos)
            {
                continue;
            }
            std::string key = line.substr(0, separator);
            String::Trim(key, " \t\n\r");
            if (key.empty())
            {
                continue;
            }
            std::string value = line.substr(separator + 1);
            // Runs of blanks and quotes are stripped from both ends, so PRETTY_NAME="Sample OS 1"
            // stores Sample OS 1.
            String::Trim(value, " \t\n\r'\"");
            // try_emplace keeps the first value of a repeated key and any entry the caller already
            // had.
            dictionary.try_emplace(std::move(key), std::move(value));
        }
        return !dictionary.empty();
    }
}
