/*
 * Answers platform queries by forwarding each public call to its platform-specific counterpart. It
 * adds the parts that do not depend on the platform: version formatting and parsing, the type-name
 * table and the machine-name mapping. The Linux side uses ParseVersionString to turn release text
 * into a Version. InputRequirementCheck keeps its state behind a pointer to an Implementation that
 * is completed here.
 */
#include "System/Utilities/Platform.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Utilities
{
    // Completed before the destructor and moves below are defaulted, because unique_ptr needs a
    // complete type to destroy its object.
    class Platform::InputRequirementCheck::Implementation
    {
    };

    Platform::InputRequirementCheck::InputRequirementCheck(std::unique_ptr<Implementation> implementation)
        : m_implementation(std::move(implementation))
    {
    }

    Platform::InputRequirementCheck::~InputRequirementCheck() = default;
    Platform::InputRequirementCheck::InputRequirementCheck(InputRequirementCheck&&) noexcept = default;
    Platform::InputRequirementCheck& Platform::InputRequirementCheck::operator=(InputRequirementCheck&&) noexcept =
        default;

    Platform::InputRequirementCheck Platform::InputRequirementCheck::Create()
    {
        return InputRequirementCheck(std::make_unique<Implementation>());
    }

    Platform::Type Platform::GetType()
    {
        return GetTypePlatform();
    }

    Platform::Architecture Platform::GetArchitecture()
    {
        return GetArchitecturePlatform();
    }

    Platform::Version Platform::GetVersion()
    {
        return GetVersionPlatform();
    }

    std::string Platform::GetLabel()
    {
        return GetLabelPlatform();
    }

    std::string Platform::GetVersionString()
    {
        const Version version = GetVersionPlatform();
        // Version {22, 4, 3} gives "22.4.3"; leading zeros from the source text are gone because
        // the parts are numbers.
        return fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
    }

    std::string Platform::GetLastErrorString()
    {
        return GetLastErrorStringPlatform();
    }

    Platform::Version Platform::ParseVersionString(const std::string& text)
    {
        std::uint32_t numbers[3] = {0, 0, 0};
        std::size_t count = 0;
        std::size_t start = 0;
        while (count < 3)
        {
            const std::size_t end = text.find('.', start);
            const std::string token = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // As std::stoul reads it, without its exceptions: leading blanks, then digits up to
            // the first other character.
            const char* first = token.c_str();
            char* last = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(first, &last, 10);
            // A token without leading digits, or a number too large for unsigned long, ends the
            // parse. Parts not yet filled stay 0, so "1.x.3" gives {1, 0, 0} and "abc" gives all
            // zero.
            if (last == first || errno == ERANGE)
            {
                break;
            }
            numbers[count++] = static_cast<std::uint32_t>(value);
            // The last token has been read: "22.04" ends here as {22, 4, 0}.
            if (end == std::string::npos)
            {
                break;
            }
            start = end + 1;
        }
        return Version{numbers[0], numbers[1], numbers[2]};
    }

    std::string_view Helpers::GetTypeName(Platform::Type type)
    {
        using Type = Platform::Type;
        switch (type)
        {
        case Type::Undefined:
            return "Undefined";
        case Type::Windows:
            return "Windows";
        case Type::MacOS:
            return "MacOS";
        case Type::LinuxX11:
            return "LinuxX11";
        case Type::LinuxWayland:
            return "LinuxWayland";
        case Type::_count:
            break;
        }
        // Reached by _count and by any number that names no enumerator.
        ORVIA_ASSERT(false, "Implementation of case directive is missing.");
        return "Undefined";
    }

    Platform::Architecture Helpers::GetArchitectureFromMachine(std::string_view machine)
    {
        using Architecture = Platform::Architecture;
        if (machine == "arm64" || machine == "aarch64")
        {
            return Architecture::Arm64;
        }
        if (machine == "x86_64" || machine == "amd64")
        {
            return Architecture::X86_64;
        }
        // Prefix checks come after the exact names, so a suffixed text such as "aarch64_be" still
        // maps. Matching is case-sensitive, and "arm64" counts only as an exact name.
        if (machine.starts_with("x86_64"))
        {
            return Architecture::X86_64;
        }
        if (machine.starts_with("aarch64"))
        {
            return Architecture::Arm64;
        }
        return Architecture::Undefined;
    }
}
