#pragma once

#include <cstdint>

namespace Orvia::System::Math
{
    // Edges in pixels; right and bottom lie one past the last pixel.
    struct Rectangle
    {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;

        friend bool operator==(const Rectangle&, const Rectangle&) = default;
    };
}
