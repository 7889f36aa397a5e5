#pragma once

#include "Multimedia/Bitmap.hpp"

#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace Orvia::Tests
{
    using Bytes = std::vector<std::uint8_t>;

    // A bitmap holding exactly the given bytes, rows top to bottom.
    inline Multimedia::Bitmap MakeBitmap(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel,
                                         const Bytes& bytes)
    {
        Multimedia::Bitmap bitmap(width, height, bitsPerPixel);
        if (bytes.size() != bitmap.GetSize())
        {
            throw std::invalid_argument("pixel bytes do not match the bitmap size");
        }
        bitmap.CopyFromImageBuffer(bytes.data());
        return bitmap;
    }

    // A bitmap whose bytes count up from `first` (wrapping at 256), so every byte tells
    // where it came from.
    inline Multimedia::Bitmap MakeCountingBitmap(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel,
                                                 std::uint8_t first = 1)
    {
        Multimedia::Bitmap bitmap(width, height, bitsPerPixel);
        Bytes bytes(bitmap.GetSize());
        std::iota(bytes.begin(), bytes.end(), first);
        bitmap.CopyFromImageBuffer(bytes.data());
        return bitmap;
    }

    inline Bytes PixelBytes(const Multimedia::Bitmap& bitmap)
    {
        return bitmap.GetData() == nullptr ? Bytes{} : Bytes(bitmap.GetData(), bitmap.GetData() + bitmap.GetSize());
    }
}
