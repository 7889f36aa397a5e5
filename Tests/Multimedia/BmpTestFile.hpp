#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    // The 54 header bytes of an uncompressed BMP of `size` bytes whose pixels follow them; a
    // negative height stores the rows top down.
    inline std::vector<std::uint8_t> BmpTestHeader(std::uint32_t width, std::int32_t height, std::uint16_t bitsPerPixel,
                                                   std::uint64_t size)
    {
        std::vector<std::uint8_t> header(54, 0);
        const auto put = [&header](std::size_t offset, std::size_t bytes, std::uint64_t value) {
            for (std::size_t index = 0; index < bytes; ++index, value >>= 8)
            {
                header[offset + index] = static_cast<std::uint8_t>(value);
            }
        };
        put(0, 2, 0x4D42);
        put(2, 4, size);
        put(10, 4, 54);
        put(14, 4, 40);
        put(18, 4, width);
        put(22, 4, static_cast<std::uint32_t>(height));
        put(26, 2, 1);
        put(28, 2, bitsPerPixel);
        return header;
    }

    inline std::uint64_t BmpTestStride(std::uint32_t width, std::uint16_t bitsPerPixel)
    {
        return (std::uint64_t{width} * (bitsPerPixel / 8) + 3) / 4 * 4;
    }

    inline void WriteBmpTestBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file == nullptr || std::fclose(file) != 0 || !written)
        {
            throw std::runtime_error("cannot write " + path);
        }
    }

    // A BMP as most image programs write it: the rows bottom up, each padded to four bytes.
    // `pixels` holds the rows top down, unpadded, each pixel blue, green, red and, at 32 bits,
    // the fourth byte.
    inline std::vector<std::uint8_t> BottomUpBmpTestFile(std::uint32_t width, std::uint32_t height,
                                                         std::uint16_t bitsPerPixel,
                                                         const std::vector<std::uint8_t>& pixels)
    {
        const std::size_t lineWidth = std::size_t{width} * (bitsPerPixel / 8);
        const std::size_t stride = BmpTestStride(width, bitsPerPixel);
        if (pixels.size() != lineWidth * height)
        {
            throw std::invalid_argument("pixel bytes do not match the image size");
        }
        std::vector<std::uint8_t> file =
            BmpTestHeader(width, static_cast<std::int32_t>(height), bitsPerPixel, 54 + stride * height);
        for (std::size_t row = height; row-- > 0;)
        {
            const auto line = pixels.begin() + static_cast<std::ptrdiff_t>(row * lineWidth);
            file.insert(file.end(), line, line + static_cast<std::ptrdiff_t>(lineWidth));
            file.insert(file.end(), stride - lineWidth, 0);
        }
        return file;
    }

    // A top-down BMP of any size whose rows are all there but take no disk space: the 54
    // header bytes, then a hole up to the file's full length that reads as zeros.
    inline void WriteSparseBmpTestFile(const std::string& path, std::uint32_t width, std::uint32_t height,
                                       std::uint16_t bitsPerPixel)
    {
        const std::uint64_t size = 54 + BmpTestStride(width, bitsPerPixel) * height;
        WriteBmpTestBytes(path, BmpTestHeader(width, -static_cast<std::int32_t>(height), bitsPerPixel, size));
        std::filesystem::resize_file(path, size);
    }
}
