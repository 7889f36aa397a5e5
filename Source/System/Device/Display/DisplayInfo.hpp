#pragma once

#include "System/Device/Display/DisplayID.hpp"

#include <cstdint>
#include <string>

namespace Orvia::System::Device::Display
{
    // One display: a monitor, or a virtual display cut out of one.
    struct DisplayInfo
    {
        std::string name;
        DisplayID id = 0;
        // NoDisplayID for a monitor; the parent monitor's id for a virtual display.
        DisplayID parentId = NoDisplayID;
        std::int32_t monitorIndex = -1;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::uint16_t logicalWidth = 0;
        std::uint16_t logicalHeight = 0;
        double scaleX = 0.0;
        double scaleY = 0.0;
        // Root-window pixels for a monitor; the offset inside the parent for a virtual display.
        std::int16_t x = 0;
        std::int16_t y = 0;
        std::uint16_t refreshRate = 0;
        bool primary = false;
    };

    // Why the display list is rebuilt.
    enum class RefreshType : std::uint32_t
    {
        Undefined = 0,
        DisplayAdded = 1,
        DisplayChanged = 2,
        DisplayRemoved = 3,
        _count = 4,
    };

    // A virtual display and the window it follows (0 for one made from a rectangle).
    struct VirtualDisplay
    {
        DisplayID id = 0;
        std::uint64_t window = 0;
    };
}
