#pragma once

#include <cstdint>

namespace Orvia::Multimedia
{
    // The most pixels an image file may claim: 16384 x 16384. The readers refuse a larger
    // claim before they allocate anything, so that a few header bytes cannot ask for gigabytes.
    inline constexpr std::uint64_t s_maxImagePixels = std::uint64_t{16384} * 16384;

    inline bool IsWithinPixelLimit(std::uint64_t width, std::uint64_t height)
    {
        return width * height <= s_maxImagePixels;
    }
}
