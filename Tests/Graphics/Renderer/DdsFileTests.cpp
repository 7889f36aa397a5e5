/*
 * Checks the DDS helpers: reading the header, mapping a fourCC code to a compressed format, and
 * planning the mip chain. PlanDdsLevels turns the base size, mip count, format and data size into
 * each level's width, height, byte offset and byte count. It returns no value when a level would
 * run past the data. Byte counts round each side up to whole 4-pixel blocks of blockBytes each;
 * for example, 3 by 5 with 16-byte blocks is 1 by 2 blocks, or 32 bytes. Headers are built from
 * bytes here, with the four fields placed at fixed offsets.
 */
#include "Graphics/Renderer/DdsFile.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Orvia::Graphics::Renderer::Helpers
{
    namespace
    {
        // The same internal format and block byte pairs that FindDdsFormat returns for DXT1 and
        // DXT5 in the table below.
        constexpr DdsFormat s_dxt1{0x83F1, 8};
        constexpr DdsFormat s_dxt5{0x83F3, 16};

        void PutLittleEndian(std::string& bytes, std::size_t offset, std::uint32_t value)
        {
            for (std::size_t i = 0; i < 4; ++i, value >>= 8)
            {
                // Writes the least significant byte first, overwriting four bytes that must
                // already exist in the string.
                bytes[offset + i] = static_cast<char>(value & 0xFF);
            }
        }

        // A header of `size` bytes with the magic and the four fields a loader reads.
        std::string MakeHeader(std::size_t size, std::uint32_t width, std::uint32_t height, std::uint32_t mipCount,
                               std::uint32_t fourCC)
        {
            // Zero-filled apart from the magic and four fields. A size below 128 makes the short
            // headers the loader must refuse.
            std::string bytes(size, '\0');
            bytes.replace(0, 4, "DDS ");
            // Height is stored before width: height goes at offset 12 and width at 16.
            PutLittleEndian(bytes, 12, height);
            PutLittleEndian(bytes, 16, width);
            PutLittleEndian(bytes, 28, mipCount);
            PutLittleEndian(bytes, 84, fourCC);
            return bytes;
        }

        std::vector<std::uint64_t> ByteCounts(const std::vector<DdsLevel>& levels)
        {
            std::vector<std::uint64_t> counts;
            for (const DdsLevel& level : levels)
            {
                counts.push_back(level.byteCount);
            }
            return counts;
        }
    }

    TEST(DdsFileTest, HeaderFieldsAreReadLittleEndianAtTheirOffsets)
    {
        // Each field gets a value with distinct bytes, so a swapped field or a reversed byte order
        // shows up as a mismatch.
        const std::string bytes = MakeHeader(128, 0x01020304, 0x0A0B0C0D, 9, MakeFourCC('D', 'X', 'T', '5'));
        DdsHeader header;
        ASSERT_TRUE(ReadDdsHeader(bytes.data(), bytes.size(), header));
        EXPECT_EQ(header.width, 0x01020304u);
        EXPECT_EQ(header.height, 0x0A0B0C0Du);
        EXPECT_EQ(header.mipCount, 9u);
        // The expected value is the MakeFourCC result for the same four letters, so the code is
        // read exactly as stored.
        EXPECT_EQ(header.fourCC, 0x35545844u);
    }

    TEST(DdsFileTest, ShortFilesAndWrongMagicAreNotDdsFiles)
    {
        struct Case
        {
            const char* name;
            std::string bytes;
        };
        std::string lowerMagic = MakeHeader(128, 4, 4, 1, 0);
        lowerMagic[2] = 's';
        std::string noSpace = MakeHeader(256, 4, 4, 1, 0);
        noSpace[3] = '\0';
        const Case cases[] = {
            {"empty", ""},
            {"magic alone", "DDS "},
            {"127 bytes with the magic", MakeHeader(127, 4, 4, 1, MakeFourCC('D', 'X', 'T', '1'))},
            {"lower-case letter in the magic", lowerMagic},
            {"NUL in place of the space", noSpace},
            {"a PNG signature", "\x89PNG\r\n\x1a\n" + std::string(120, '\0')},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Prefilled, so the width check shows a refused file leaves the header untouched.
            DdsHeader header{1, 2, 3, 4};
            EXPECT_FALSE(ReadDdsHeader(c.bytes.data(), c.bytes.size(), header));
            EXPECT_EQ(header.width, 1u);
        }
        DdsHeader header;
        // A null pointer is refused even when the size given is large enough.
        EXPECT_FALSE(ReadDdsHeader(nullptr, 128, header));
        const std::string exact = MakeHeader(128, 4, 4, 1, 0);
        // Exactly 128 bytes is accepted, while 127 was refused above.
        EXPECT_TRUE(ReadDdsHeader(exact.data(), exact.size(), header));
    }

    TEST(DdsFileTest, OnlyTheThreeS3tcCodesHaveAFormat)
    {
        struct Case
        {
            std::uint32_t fourCC;
            std::optional<std::uint32_t> internalFormat;
            std::uint32_t blockBytes;
        };
        // Only the exact upper-case DXT1, DXT3 and DXT5 map to a format. DXT2, DXT4, lower case,
        // reversed letters and 0 all give none.
        const Case cases[] = {
            {MakeFourCC('D', 'X', 'T', '1'), 0x83F1, 8},
            {MakeFourCC('D', 'X', 'T', '3'), 0x83F2, 16},
            {MakeFourCC('D', 'X', 'T', '5'), 0x83F3, 16},
            {MakeFourCC('D', 'X', 'T', '2'), std::nullopt, 0},
            {MakeFourCC('D', 'X', 'T', '4'), std::nullopt, 0},
            {MakeFourCC('d', 'x', 't', '1'), std::nullopt, 0},
            {MakeFourCC('1', 'T', 'X', 'D'), std::nullopt, 0},
            {MakeFourCC('D', 'X', '1', '0'), std::nullopt, 0},
            {0, std::nullopt, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.fourCC);
            const std::optional<DdsFormat> format = FindDdsFormat(c.fourCC);
            ASSERT_EQ(format.has_value(), c.internalFormat.has_value());
            if (format)
            {
                EXPECT_EQ(format->internalFormat, *c.internalFormat);
                EXPECT_EQ(format->blockBytes, c.blockBytes);
            }
        }
    }

    TEST(DdsFileTest, ASquareChainHalvesDownToOnePixel)
    {
        // Worked: the base is 64 by 64 blocks of 8 bytes, which is 32768 bytes. Each halving
        // quarters the count down to 4 by 4. The 2 by 2 and 1 by 1 levels still fill one whole
        // block each, and 32768 + 8192 + 2048 + 512 + 128 + 32 + 24 = 43704.
        const auto levels = PlanDdsLevels(256, 256, 9, s_dxt1, 43704);
        ASSERT_TRUE(levels);
        EXPECT_EQ(ByteCounts(*levels), (std::vector<std::uint64_t>{32768, 8192, 2048, 512, 128, 32, 8, 8, 8}));
        std::uint64_t offset = 0;
        std::uint32_t side = 256;
        for (const DdsLevel& level : *levels)
        {
            EXPECT_EQ(level.width, side);
            EXPECT_EQ(level.height, side);
            // Levels are packed back to back from offset 0 with no gaps.
            EXPECT_EQ(level.offset, offset);
            offset += level.byteCount;
            side /= 2;
        }
        EXPECT_EQ(offset, 43704u);
    }

    TEST(DdsFileTest, LevelCountsFollowTheHeaderAndTheChain)
    {
        struct Case
        {
            const char* name;
            std::uint32_t width;
            std::uint32_t height;
            std::uint32_t mipCount;
            DdsFormat format;
            std::uint64_t dataSize;
            std::vector<std::uint64_t> byteCounts;
        };
        // The largest mip count shows the count is capped where the chain reaches 1 by 1.
        constexpr std::uint32_t s_all = std::numeric_limits<std::uint32_t>::max();
        // A mip count of 0 or a zero side gives an empty plan that is still accepted, not a
        // refusal.
        const Case cases[] = {
            {"no mip levels", 256, 256, 0, s_dxt1, 0, {}},
            {"base of 0 by 0", 0, 0, 9, s_dxt1, 1000, {}},
            {"base without rows", 64, 0, 3, s_dxt1, 1000, {}},
            {"one level", 256, 256, 1, s_dxt5, 65536, {65536}},
            {"a count past the chain stops at 1 x 1", 4, 4, s_all, s_dxt1, 24, {8, 8, 8}},
            {"a side of 3 pixels takes a whole block", 3, 5, 1, s_dxt5, 32, {32}},
            // Files store the tail of a non-square chain as whole blocks, one pixel a side at least.
            {"non-square tail keeps one pixel", 16, 4, 5, s_dxt1, 72, {32, 16, 8, 8, 8}},
            {"tall texture", 1, 8, 4, s_dxt5, 80, {32, 16, 16, 16}},
            {"extra bytes after the chain", 8, 8, 2, s_dxt1, 4096, {32, 8}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const auto levels = PlanDdsLevels(c.width, c.height, c.mipCount, c.format, c.dataSize);
            ASSERT_TRUE(levels);
            EXPECT_EQ(ByteCounts(*levels), c.byteCounts);
        }

        // Worked: 16x4 is 4x1 blocks, 32 bytes; 8x2 is 2x1 blocks, 16 bytes; 4x1, 2x1 and 1x1 are
        // one block of 8 each, which totals 72. The longer side sets the chain's length, and the
        // shorter side stays at 1.
        const auto tail = PlanDdsLevels(16, 4, 5, s_dxt1, 72);
        ASSERT_TRUE(tail);
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes{{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
        for (std::size_t i = 0; i < sizes.size(); ++i)
        {
            EXPECT_EQ((*tail)[i].width, sizes[i].first) << i;
            EXPECT_EQ((*tail)[i].height, sizes[i].second) << i;
        }
    }

    TEST(DdsFileTest, LevelsThatPassTheEndOfTheDataRefuseTheFile)
    {
        struct Case
        {
            const char* name;
            std::uint32_t width;
            std::uint32_t height;
            std::uint32_t mipCount;
            DdsFormat format;
            std::uint64_t dataSize;
        };
        constexpr std::uint32_t s_all = std::numeric_limits<std::uint32_t>::max();
        // With 4 by 4 and three levels the chain needs 24 bytes, more than the 16 given.
        const Case cases[] = {
            {"no data at all", 4, 4, 1, s_dxt1, 0},
            {"one byte short of the base level", 256, 256, 1, s_dxt1, 32767},
            {"one byte short of the last level", 256, 256, 9, s_dxt1, 43703},
            {"a mip count past the data", 4, 4, 3, s_dxt1, 16},
            {"the largest sides", s_all, s_all, 1, s_dxt5, 1u << 20},
            {"the largest sides and data size", s_all, s_all, 1, s_dxt5, std::numeric_limits<std::uint64_t>::max() / 2},
            {"a wide strip", s_all, 4, 1, s_dxt1, 4096},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(PlanDdsLevels(c.width, c.height, c.mipCount, c.format, c.dataSize));
        }
    }
}
