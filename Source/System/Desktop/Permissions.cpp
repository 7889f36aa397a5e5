/*
 * Routes permission checks and requests to the platform functions. Helpers::CheckAndRequest holds
 * the walk over the flags and takes the check and request as functions, so the public entry point
 * and any other pair run the same order.
 */
#include "System/Desktop/Permissions.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Desktop
{
    bool Permissions::CheckAccess(PermissionType type)
    {
        return CheckAccessPlatform(type);
    }

    void Permissions::RequestAccess(PermissionType type)
    {
        RequestAccessPlatform(type);
    }

    bool Permissions::CheckAndRequest(Types::EnumFlags<PermissionType> flags)
    {
        return Helpers::CheckAndRequest(flags, &Permissions::CheckAccess, &Permissions::RequestAccess);
    }

    bool Helpers::CheckAndRequest(Types::EnumFlags<PermissionType> flags,
                                  const std::function<bool(PermissionType)>& checkAccess,
                                  const std::function<void(PermissionType)>& requestAccess)
    {
        // Only bits 0 to 3 take part; higher flag bits are dropped.
        unsigned bits = flags.GetValue() & 0xFu;
        while (bits != 0)
        {
            // ~bits + 1 is the two's-complement negation, so the AND keeps only the lowest set
            // bit: 0b1010 gives 0b0010.
            const unsigned lowest = bits & (~bits + 1u);
            const auto type = static_cast<PermissionType>(lowest);
            if (!checkAccess(type))
            {
                requestAccess(type);
                // At most one request per call; with flags 0b0101 and bit 1 refused, bit 4 is
                // never checked.
                return false;
            }
            bits &= ~lowest;
        }
        return true;
    }
}
