/*
 * Defines the error categories and the three-part code that the framework's exceptions carry and
 * print as one number.
 */
#pragma once

#include <cstdint>
#include <string>

namespace Orvia::System::Error
{
    enum class CategoryID : std::uint16_t
    {
        Startup = 2,
        SystemLifecycle = 100,
        ThreadInitialization = 301,
        ThreadExecution = 302,
        ThreadManagement = 310,
        FileSystem = 501,
        LogFileState = 502,
        LogFileConsistency = 503,
    };

    // Module ID, category and code; printed as one 64-bit number.
    struct ErrorCode
    {
        std::uint16_t moduleID = 0;
        std::uint16_t categoryID = 0;
        std::uint32_t code = 0;

        constexpr std::uint64_t GetValue() const
        {
            // Code takes the high 32 bits, the category bits 16 to 31 and the module ID the low
            // 16: module 3, category 501, code 1 give 0x0000000101f50003.
            return (static_cast<std::uint64_t>(code) << 32) | (static_cast<std::uint64_t>(categoryID) << 16) | moduleID;
        }

        // "0x" and 16 lower-case hex digits.
        std::string ToString() const;
    };
}
