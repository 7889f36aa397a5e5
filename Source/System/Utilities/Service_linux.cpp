#include "System/Utilities/Service.hpp"

// The services that callers manage by name exist on another platform only: here no service is
// ever installed, and nothing can be changed.
namespace Orvia::System::Utilities
{
    Service::Status Service::GetStatusPlatform(const std::string&)
    {
        return Status::NotInstalled;
    }

    bool Service::InstallPlatform(const std::string&, const FileSystem::Path&, const std::string&)
    {
        return false;
    }

    bool Service::UninstallPlatform(const std::string&)
    {
        return false;
    }

    bool Service::StartPlatform(const std::string&)
    {
        return false;
    }

    bool Service::StopPlatform(const std::string&)
    {
        return false;
    }
}
