#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Orvia::System::Utilities
{
    // What the program runs on: platform type, processor architecture, operating-system version
    // and label. Nothing is cached: every version or label query reads the os-release file again.
    class Platform
    {
    public:
        enum class Type : std::uint8_t
        {
            Undefined = 0,
            Windows = 1,
            MacOS = 2,
            LinuxX11 = 3,
            LinuxWayland = 4,
            // The number of real values, not a platform.
            _count = 5,
        };

        enum class Architecture : std::uint8_t
        {
            Undefined = 0,
            X86_64 = 1,
            Arm64 = 2,
        };

        // All three zero stands for no version.
        struct Version
        {
            std::uint32_t major = 0;
            std::uint32_t minor = 0;
            std::uint32_t patch = 0;

            bool operator==(const Version&) const = default;
        };

        // Holds whatever a platform needs to check its input requirements; nothing on this one.
        class InputRequirementCheck
        {
        public:
            class Implementation;

            explicit InputRequirementCheck(std::unique_ptr<Implementation> implementation);
            ~InputRequirementCheck();
            InputRequirementCheck(InputRequirementCheck&&) noexcept;
            InputRequirementCheck& operator=(InputRequirementCheck&&) noexcept;

            static InputRequirementCheck Create();

        private:
            std::unique_ptr<Implementation> m_implementation;
        };

        static Type GetType();
        static Architecture GetArchitecture();
        static Version GetVersion();
        static std::string GetLabel();
        // "major.minor.patch" of GetVersion.
        static std::string GetVersionString();
        // The C library's text for the current errno.
        static std::string GetLastErrorString();

        // Dot-separated decimal numbers; the first token without leading digits ends the parse.
        static Version ParseVersionString(const std::string& text);

    private:
        static Type GetTypePlatform();
        static Architecture GetArchitecturePlatform();
        static Version GetVersionPlatform();
        static std::string GetLabelPlatform();
        static std::string GetLastErrorStringPlatform();
    };

    namespace Helpers
    {
        // The name of a platform type, which is also its label.
        std::string_view GetTypeName(Platform::Type type);
        // The architecture that a `uname` machine text names.
        Platform::Architecture GetArchitectureFromMachine(std::string_view machine);

        // Fills `dictionary` from the first os-release file that opens ("/etc/os-release", then
        // "/usr/lib/os-release"); the first occurrence of a key wins. True when the dictionary holds
        // an entry afterwards.
        bool ParseOsReleaseDict(std::unordered_map<std::string, std::string>& dictionary);
        // The same over the given candidate files, in order.
        bool ParseOsReleaseDict(std::unordered_map<std::string, std::string>& dictionary,
                                std::span<const std::string> candidates);
    }
}
