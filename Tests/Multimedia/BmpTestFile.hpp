#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    // A top-down BMP of any size whose rows are all there but take no disk space: the 54
    // header bytes, then a hole up to the file's full length that reads as zeros.
    inline void WriteSparseBmpTestFile(const std::string& path, std::uint32_t width, std::uint32_t height,
                                       std::uint16_t bitsPerPixel)
    {
        const std::uint64_t stride = (std::uint64_t{width} * (bitsPerPixel / 8) + 3) / 4 * 4;
        const std::uint64_t size = 54 + stride * height;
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
        put(22, 4, static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)));
        put(26, 2, 1);
        put(28, 2, bitsPerPixel);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(header.data(), 1, header.size(), file) == header.size();
        if (file == nullptr || std::fclose(file) != 0 || !written)
        {
            throw std::runtime_error("cannot write " + path);
        }
        std::filesystem::resize_file(path, size);
    }
}
