#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The DirectDraw Surface layout the texture renderer reads: a 128-byte header, then S3TC
// block-compressed levels, largest first, tightly packed.
namespace Orvia::Graphics::Renderer::Helpers
{
    inline constexpr std::size_t s_ddsHeaderSize = 128;

    // The header fields a loader needs; every other field is ignored.
    struct DdsHeader
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t mipCount = 0;
        // The four-character code read as a little-endian number.
        std::uint32_t fourCC = 0;
    };

    struct DdsFormat
    {
        // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, ..._DXT3_EXT or ..._DXT5_EXT.
        std::uint32_t internalFormat = 0;
        // Bytes of one 4 x 4 block.
        std::uint32_t blockBytes = 0;
    };

    // One level to upload and where its bytes lie in the image data.
    struct DdsLevel
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint64_t offset = 0;
        std::uint64_t byteCount = 0;
    };

    constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d)
    {
        return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
               std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
    }

    // False for fewer than 128 bytes or a file that does not start with "DDS ".
    bool ReadDdsHeader(const char* bytes, std::size_t size, DdsHeader& header);

    // DXT1, DXT3 and DXT5; nothing for any other code.
    std::optional<DdsFormat> FindDdsFormat(std::uint32_t fourCC);

    // The levels of a `mipCount`-level chain on a `width` x `height` base. Each level halves
    // both sides but keeps at least one pixel, as the files store it; the chain ends at 1 x 1.
    // A base without pixels has no levels. Nothing when the levels need more than `dataSize`
    // bytes.
    std::optional<std::vector<DdsLevel>> PlanDdsLevels(std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t mipCount, const DdsFormat& format,
                                                       std::uint64_t dataSize);
}
