/*
 * Numbers the message types from 0 to 6 in rising severity and names each one; an ID's value is
 * its index into the name table.
 */
#pragma once

#include <cstdint>

namespace Orvia::System::Log::MessageType
{
    // Message types, which are also the severity scale.
    enum ID : std::uint8_t
    {
        Debug = 0,
        Verbose = 1,
        Info = 2,
        Warning = 3,
        Error = 4,
        Critical = 5,
        Always = 6,
    };

    // Kept in the enum's order, so messageTypeIDNames[Warning] is "Warning".
    inline constexpr const char* messageTypeIDNames[7] = {"Debug", "Verbose", "Info", "Warning",
                                                          "Error", "Critical", "Always"};
}
