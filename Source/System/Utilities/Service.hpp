#pragma once

#include "System/FileSystem/Path.hpp"

#include <cstdint>
#include <string>

namespace Orvia::System::Utilities
{
    // An operating-system service, named by its registered name. Platforms without services
    // answer "not installed" and refuse every change.
    class Service
    {
    public:
        // 0 and 4 are the only states callers rely on; the others belong to an installed service.
        enum class Status : std::uint8_t
        {
            NotInstalled = 0,
            Running = 4,
        };

        static Status GetStatus(const std::string& name);
        static bool IsInstalled(const std::string& name);
        static bool IsRunning(const std::string& name);
        static bool Install(const std::string& name, const FileSystem::Path& executable, const std::string& description);
        static bool Uninstall(const std::string& name);
        static bool Start(const std::string& name);
        static bool Stop(const std::string& name);

    private:
        static Status GetStatusPlatform(const std::string& name);
        static bool InstallPlatform(const std::string& name, const FileSystem::Path& executable,
                                    const std::string& description);
        static bool UninstallPlatform(const std::string& name);
        static bool StartPlatform(const std::string& name);
        static bool StopPlatform(const std::string& name);
    };
}
