/*
 * Parses the fixed DDS header and plans the layout of an S3TC mip chain. ReadDdsHeader pulls four
 * fields, and FindDdsFormat maps the four-character code to a GL format and block size.
 * PlanDdsLevels then turns these into per-level offsets, checked against the size of the data that
 * follows the header.
 */
#include "Graphics/Renderer/DdsFile.hpp"

#include <algorithm>
#include <cstring>

namespace Orvia::Graphics::Renderer::Helpers
{
    namespace
    {
        constexpr char s_magic[4] = {'D', 'D', 'S', ' '};
        // Byte offsets from the start of the file, magic included; all of them fall within the
        // 128-byte header.
        constexpr std::size_t s_heightOffset = 12;
        constexpr std::size_t s_widthOffset = 16;
        constexpr std::size_t s_mipCountOffset = 28;
        constexpr std::size_t s_fourCCOffset = 84;

        std::uint32_t ReadLittleEndian32(const char* bytes)
        {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes);
            // Assembled byte by byte, so the result depends on neither host byte order nor
            // alignment.
            return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                   std::uint32_t{b[3]} << 24;
        }
    }

    bool ReadDdsHeader(const char* bytes, std::size_t size, DdsHeader& header)
    {
        // The size check comes first, so every field read below lies inside the buffer; the last
        // one ends at byte 88.
        if (bytes == nullptr || size < s_ddsHeaderSize || std::memcmp(bytes, s_magic, sizeof(s_magic)) != 0)
        {
            return false;
        }
        header.height = ReadLittleEndian32(bytes + s_heightOffset);
        header.width = ReadLittleEndian32(bytes + s_widthOffset);
        header.mipCount = ReadLittleEndian32(bytes + s_mipCountOffset);
        header.fourCC = ReadLittleEndian32(bytes + s_fourCCOffset);
        return true;
    }

    std::optional<DdsFormat> FindDdsFormat(std::uint32_t fourCC)
    {
        switch (fourCC)
        {
        // DXT1 packs a 4 x 4 block into 8 bytes, DXT3 and DXT5 into 16.
        case MakeFourCC('D', 'X', 'T', '1'): return DdsFormat{0x83F1, 8};
        case MakeFourCC('D', 'X', 'T', '3'): return DdsFormat{0x83F2, 16};
        case MakeFourCC('D', 'X', 'T', '5'): return DdsFormat{0x83F3, 16};
        default: return std::nullopt;
        }
    }

    std::optional<std::vector<DdsLevel>> PlanDdsLevels(std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t mipCount, const DdsFormat& format,
                                                       std::uint64_t dataSize)
    {
        std::vector<DdsLevel> levels;
        if (width == 0 || height == 0 || format.blockBytes == 0)
        {
            // An empty plan, not a failure: the caller gets no levels rather than nullopt.
            return levels;
        }
        std::uint64_t offset = 0;
        for (std::uint32_t level = 0; level < mipCount; ++level)
        {
            // At most 2^30 blocks a side, so the block count fits; the byte count is checked
            // against what is left before it is formed.
            const std::uint64_t blocks = (std::uint64_t{width} + 3) / 4 * ((std::uint64_t{height} + 3) / 4);
            // Compared by division so the product never overflows. For example, a 256 x 128 DXT1
            // base is 64 x 32 = 2048 blocks, or 16384 bytes, and the next level starts at offset
            // 16384.
            if (blocks > (dataSize - offset) / format.blockBytes)
            {
                return std::nullopt;
            }
            const std::uint64_t byteCount = blocks * format.blockBytes;
            levels.push_back(DdsLevel{width, height, offset, byteCount});
            offset += byteCount;
            // A mipCount larger than the chain stops here, and a mipCount of 0 plans no levels.
            if (width == 1 && height == 1)
            {
                break;
            }
            width = std::max<std::uint32_t>(width / 2, 1);
            height = std::max<std::uint32_t>(height / 2, 1);
        }
        return levels;
    }
}
