/*
 * Tests the desktop permission helpers. On Linux, the public CheckAndRequest and CheckAccess grant
 * every request. The shared Helpers::CheckAndRequest is driven through RefusingPlatform, whose
 * check and request callbacks record each bit they see. A table of flag sets and refused bits then
 * pins the order of checks, the point where checking stops, the single request and the overall
 * answer.
 */
#include "System/Desktop/Permissions.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Desktop::PermissionType;
        using Flags = System::Types::EnumFlags<PermissionType>;

        // Records the checks and requests of `CheckAndRequest` over a platform that refuses one bit.
        struct RefusingPlatform
        {
            // The one permission bit whose check fails; the default 0 equals no bit, so every
            // check passes.
            unsigned refused = 0;
            std::vector<unsigned> checked;
            std::vector<unsigned> requested;

            // The check callback records the bit and grants it unless it is the refused one. The
            // request callback only records the bit.
            bool Run(Flags flags)
            {
                return System::Desktop::Helpers::CheckAndRequest(
                    flags,
                    [this](PermissionType type) {
                        checked.push_back(static_cast<unsigned>(type));
                        return static_cast<unsigned>(type) != refused;
                    },
                    [this](PermissionType type) { requested.push_back(static_cast<unsigned>(type)); });
            }
        };
    }

    TEST(PermissionsTest, EveryPermissionIsGrantedOnLinux)
    {
        // 0xFFFF also sets bits above the four permission bits; the Linux path still grants.
        for (const std::uint16_t bits : {0x0, 0x1, 0x9, 0xF, 0xFFFF})
        {
            EXPECT_TRUE(System::Desktop::Permissions::CheckAndRequest(Flags::FromValue(bits))) << bits;
        }
        for (const std::uint16_t bit : {0x1, 0x2, 0x4, 0x8})
        {
            EXPECT_TRUE(System::Desktop::Permissions::CheckAccess(static_cast<PermissionType>(bit))) << bit;
        }
    }

    TEST(PermissionsTest, ChecksFromTheLowestBitAndStopsAtTheFirstRefusal)
    {
        struct RefusalCase
        {
            std::uint16_t flags;
            unsigned refused;
            bool granted;
            std::vector<unsigned> checked;
            std::vector<unsigned> requested;
        };
        // Worked case {0xF, 4}: bits 1 and 2 are checked and granted, then bit 4 is checked,
        // refused and requested once. Bit 8 is never checked, and the result is false.
        const RefusalCase cases[] = {
            {0x9, 0, true, {1, 8}, {}},
            {0x9, 1, false, {1}, {1}},
            {0x9, 8, false, {1, 8}, {8}},
            {0xF, 4, false, {1, 2, 4}, {4}},
            // Only the low four bits count.
            {0xFFF0, 1, true, {}, {}},
            {0x0, 1, true, {}, {}},
        };
        for (const RefusalCase& refusalCase : cases)
        {
            RefusingPlatform platform;
            platform.refused = refusalCase.refused;
            EXPECT_EQ(platform.Run(Flags::FromValue(refusalCase.flags)), refusalCase.granted) << refusalCase.flags;
            EXPECT_EQ(platform.checked, refusalCase.checked) << refusalCase.flags;
            EXPECT_EQ(platform.requested, refusalCase.requested) << refusalCase.flags;
        }
    }
}
