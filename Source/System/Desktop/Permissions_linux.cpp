#include "System/Desktop/Permissions.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Desktop
{
    // X11 has no per-program permissions for capture or input.
    bool Permissions::CheckAccessPlatform(PermissionType)
    {
        return true;
    }

    void Permissions::RequestAccessPlatform(PermissionType)
    {
    }
}
