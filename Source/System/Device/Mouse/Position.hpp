#pragma once

#include <cstdint>

namespace Orvia::System::Device::Mouse
{
    // What a pointer position is measured from.
    enum class CoordinateSystem : std::uint8_t
    {
        // Root-window pixels.
        Absolute = 0,
        // Pixels from the top-left corner of one display.
        DisplayRelative = 1,
    };

    template <CoordinateSystem System>
    struct Position
    {
        std::int32_t x = 0;
        std::int32_t y = 0;

        friend bool operator==(const Position&, const Position&) = default;
    };

    using AbsolutePosition = Position<CoordinateSystem::Absolute>;
}
