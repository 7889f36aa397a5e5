/*
 * A pair of signed pixel coordinates, equal when both fields match.
 */
#pragma once

#include <cstdint>

namespace Orvia::System::Math
{
    // A point in pixels.
    struct Coordinate2
    {
        std::int32_t x = 0;
        std::int32_t y = 0;

        friend bool operator==(const Coordinate2&, const Coordinate2&) = default;
    };
}
