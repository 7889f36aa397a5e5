#pragma once

#include "System/Types/EnumFlags.hpp"

#include <cstdint>
#include <functional>

namespace Orvia::System::Desktop
{
    // One permission per flag bit: 1, 2, 4 and 8.
    enum class PermissionType : std::uint16_t
    {
    };

    // Checks the permissions the program needs and asks the platform for a missing one.
    // Every permission counts as granted on Linux.
    class Permissions
    {
    public:
        static bool CheckAccess(PermissionType type);
        static void RequestAccess(PermissionType type);
        // Checks the low four bits from the lowest up; requests the first refused one and stops there.
        static bool CheckAndRequest(Types::EnumFlags<PermissionType> flags);

    private:
        static bool CheckAccessPlatform(PermissionType type);
        static void RequestAccessPlatform(PermissionType type);
    };

    namespace Helpers
    {
        // The order of checks and requests of `CheckAndRequest`, over any check and request.
        bool CheckAndRequest(Types::EnumFlags<PermissionType> flags,
                             const std::function<bool(PermissionType)>& checkAccess,
                             const std::function<void(PermissionType)>& requestAccess);
    }
}
