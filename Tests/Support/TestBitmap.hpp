#pragma once

#include "Multimedia/Bitmap.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Orvia::Tests
{
    using Bytes = std::vector<std::uint8_t>;

    // A bitmap whose byte `index`, counted over the rows top to bottom, is `byteAt(index)`.
    template <typename ByteAt>
        requires std::invocable<ByteAt, std::size_t>
    Multimedia::Bitmap MakeBitmap(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel, ByteAt byteAt)
    {
        Multimedia::Bitmap bitmap(width, height, bitsPerPixel);
        for (std::size_t index = 0; index < bitmap.GetSize(); ++index)
        {
            bitmap.GetData()[index] = static_cast<std::uint8_t>(byteAt(index));
        }
        return bitmap;
    }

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

    // A bitmap whose pixel (x, y) has the colour `colourAt(x, y)` (anything with r, g and b),
    // written in the bitmap's blue-green-red order, with `alpha` in the fourth byte of a
    // 32-bit pixel.
    template <typename ColourAt>
        requires std::invocable<ColourAt, int, int>
    Multimedia::Bitmap MakeBitmapOfColours(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel,
                                           ColourAt colourAt, std::uint8_t alpha = 0xFF)
    {
        Multimedia::Bitmap bitmap(width, height, bitsPerPixel);
        for (int y = 0; y < height; ++y)
        {
            std::uint8_t* pixel = bitmap.GetData() + std::size_t(y) * bitmap.GetLineWidth();
            for (int x = 0; x < width; ++x, pixel += bitmap.GetBytesPerPixel())
            {
                const auto colour = colourAt(x, y);
                pixel[0] = static_cast<std::uint8_t>(colour.b);
                pixel[1] = static_cast<std::uint8_t>(colour.g);
                pixel[2] = static_cast<std::uint8_t>(colour.r);
                if (bitsPerPixel == 32)
                {
                    pixel[3] = alpha;
                }
            }
        }
        return bitmap;
    }

    // A bitmap whose bytes count up from `first` (wrapping at 256), so every byte tells
    // where it came from.
    inline Multimedia::Bitmap MakeCountingBitmap(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel,
                                                 std::uint8_t first = 1)
    {
        return MakeBitmap(width, height, bitsPerPixel, [first](std::size_t index) { return first + index; });
    }

    // A 32-bit bitmap whose colour bytes tell where they lie, so that a copy can be told from a
    // shifted one, and differ with `seed`. Opaque, so that a round trip through a PNG file keeps
    // the colour bytes as they are.
    inline Multimedia::Bitmap MakeOpaqueBitmap(std::uint16_t width, std::uint16_t height, std::uint8_t seed = 0)
    {
        return MakeBitmap(width, height, 32,
                          [seed](std::size_t index) { return index % 4 == 3 ? 0xFF : index * 7 + seed + 1; });
    }

    // Bytes that do not compress, the same on every run, so that image data spans many file bytes.
    inline Bytes NoiseBytes(std::size_t size)
    {
        Bytes bytes(size);
        std::uint32_t state = 12345;
        for (std::uint8_t& byte : bytes)
        {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 16);
        }
        return bytes;
    }

    inline Bytes PixelBytes(const Multimedia::Bitmap& bitmap)
    {
        return bitmap.GetData() == nullptr ? Bytes{} : Bytes(bitmap.GetData(), bitmap.GetData() + bitmap.GetSize());
    }
}
