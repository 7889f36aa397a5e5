#pragma once

#include <cstdint>

namespace Orvia::Multimedia
{
    // The first three bytes of a pixel in memory order. Pixels are blue-green-red(-alpha)
    // throughout, and a reference to this struct is laid over the buffer as it is.
    struct MMRGBColor
    {
        std::uint8_t m_blue = 0;
        std::uint8_t m_green = 0;
        std::uint8_t m_red = 0;

        friend bool operator==(const MMRGBColor&, const MMRGBColor&) = default;
    };

    static_assert(sizeof(MMRGBColor) == 3 && alignof(MMRGBColor) == 1,
                  "MMRGBColor is laid over the pixel bytes.");
}
