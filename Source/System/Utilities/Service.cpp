/*
 * Forwards every service operation to its platform counterpart. IsInstalled and IsRunning are
 * derived from a fresh GetStatus call each time.
 */
#include "System/Utilities/Service.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Utilities
{
    Service::Status Service::GetStatus(const std::string& name)
    {
        return GetStatusPlatform(name);
    }

    bool Service::IsInstalled(const std::string& name)
    {
        // Any status other than NotInstalled counts, including numbers that no enumerator names.
        return GetStatus(name) != Status::NotInstalled;
    }

    bool Service::IsRunning(const std::string& name)
    {
        // Only Running counts; every other installed state answers false.
        return GetStatus(name) == Status::Running;
    }

    bool Service::Install(const std::string& name, const FileSystem::Path& executable, const std::string& description)
    {
        return InstallPlatform(name, executable, description);
    }

    bool Service::Uninstall(const std::string& name)
    {
        return UninstallPlatform(name);
    }

    bool Service::Start(const std::string& name)
    {
        return StartPlatform(name);
    }

    bool Service::Stop(const std::string& name)
    {
        return StopPlatform(name);
    }
}
