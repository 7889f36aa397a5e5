/*
 * Tests how true-colour pixel layouts are turned into 4-byte blue, green, red, alpha pixels.
 * IsConvertible decides from a CapturePixelFormat whether a layout can be converted: bits per
 * pixel, a high-byte-first flag, then red, green and blue masks. ConvertCapturePixels then
 * converts rows of source pixels, given a stride, width and height, into packed output.
 * Single-pixel cases pin down byte order and channel widening, and a padded two-row case pins down
 * the stride.
 */
#include "System/Device/Display/CaptureContextPixels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Orvia::System::Device::Display
{
    namespace
    {
        // The blue, green, red and alpha bytes of one converted pixel.
        using Converted = std::array<unsigned char, 4>;

        // Converts one row of one pixel, passing the pixel's own byte count as the row stride.
        Converted ConvertOne(const CapturePixelFormat& format, const std::vector<unsigned char>& pixel)
        {
            // Zeroed, so an alpha byte that was not written would read 0 rather than 0xFF.
            Converted out{};
            ConvertCapturePixels(format, pixel.data(), pixel.size(), 1, 1, out.data());
            return out;
        }
    }

    TEST(CaptureContextPixelsTest, EveryTrueColorLayoutBecomesBlueGreenRedOpaque)
    {
        struct Case
        {
            const char* name;
            CapturePixelFormat format;
            std::vector<unsigned char> pixel;
            Converted expected;
        };
        // In the 10-bit case the bytes read low byte first give 0x200003FF: blue 0x3FF, green 0
        // and red 0x200. Keeping each channel's top 8 bits gives FF, 00, 80. In the 4-4-4 case
        // 0x035A gives red 3, green 5 and blue 0xA, which become 0x33, 0x55 and 0xAA.
        const Case cases[] = {
            {"32 bits, low byte first", {32, false, 0xFF0000, 0xFF00, 0xFF}, {0x56, 0x34, 0x12, 0x00}, {0x56, 0x34, 0x12, 0xFF}},
            {"32 bits, high byte first", {32, true, 0xFF0000, 0xFF00, 0xFF}, {0x00, 0x12, 0x34, 0x56}, {0x56, 0x34, 0x12, 0xFF}},
            {"32 bits, red low", {32, false, 0xFF, 0xFF00, 0xFF0000}, {0x12, 0x34, 0x56, 0x77}, {0x56, 0x34, 0x12, 0xFF}},
            {"30 bits, 10 per channel", {32, false, 0x3FF00000, 0xFFC00, 0x3FF}, {0xFF, 0x03, 0x00, 0x20}, {0xFF, 0x00, 0x80, 0xFF}},
            {"24 bits, low byte first", {24, false, 0xFF0000, 0xFF00, 0xFF}, {0x56, 0x34, 0x12}, {0x56, 0x34, 0x12, 0xFF}},
            {"24 bits, high byte first", {24, true, 0xFF0000, 0xFF00, 0xFF}, {0x12, 0x34, 0x56}, {0x56, 0x34, 0x12, 0xFF}},
            {"16 bits 5-6-5, low byte first", {16, false, 0xF800, 0x07E0, 0x001F}, {0x1F, 0xF8}, {0xFF, 0x00, 0xFF, 0xFF}},
            {"16 bits 5-6-5, high byte first", {16, true, 0xF800, 0x07E0, 0x001F}, {0x07, 0xE0}, {0x00, 0xFF, 0x00, 0xFF}},
            // 0x8421: red 10000, green 100001, blue 00001.
            {"16 bits 5-6-5, widened by repeating", {16, false, 0xF800, 0x07E0, 0x001F}, {0x21, 0x84}, {0x08, 0x86, 0x84, 0xFF}},
            // 0x7C1F in 5-5-5 with blue high: blue 11111, green 00000, red 11111.
            {"15 bits, blue high", {16, false, 0x001F, 0x03E0, 0x7C00}, {0x1F, 0x7C}, {0xFF, 0x00, 0xFF, 0xFF}},
            {"16 bits 4-4-4, 4 bits v into v * 17", {16, false, 0x0F00, 0x00F0, 0x000F}, {0x5A, 0x03}, {0xAA, 0x55, 0x33, 0xFF}},
        };
        // A refused layout stops its case here, before the converter is run with it.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(IsConvertible(c.format));
            EXPECT_EQ(ConvertOne(c.format, c.pixel), c.expected);
        }
    }

    TEST(CaptureContextPixelsTest, LayoutsWithoutThreeUsableMasksCannotBeConverted)
    {
        struct Case
        {
            const char* name;
            CapturePixelFormat format;
        };
        // Overlapping: green 0xFFFF00 shares bits 16 to 23 with red 0xFF0000. With a hole:
        // 0xF0F000 sets bits 12 to 15 and 20 to 23 but leaves 16 to 19 clear. Past the pixel: red
        // 0x1F0000 lies above bit 15 of a 16-bit pixel.
        const Case cases[] = {
            {"8 bits", {8, false, 0xE0, 0x1C, 0x03}},
            {"1 bit", {1, false, 0, 0, 0}},
            {"no masks, as a colour-mapped visual", {32, false, 0, 0, 0}},
            {"a missing mask", {16, false, 0xF800, 0, 0x001F}},
            {"overlapping masks", {32, false, 0xFF0000, 0xFFFF00, 0xFF}},
            {"a mask past the pixel", {16, false, 0x1F0000, 0x07E0, 0x001F}},
            {"a mask with a hole", {32, false, 0xF0F000, 0xFF, 0xF000000}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(IsConvertible(c.format));
        }
    }

    TEST(CaptureContextPixelsTest, RowPaddingOfTheSourceIsSkipped)
    {
        const CapturePixelFormat format{16, false, 0xF800, 0x07E0, 0x001F};
        // Two rows of two pixels, each row padded to 8 bytes with bytes that must not show.
        const std::vector<unsigned char> source = {0x00, 0xF8, 0xE0, 0x07, 0xAA, 0xAA, 0xAA, 0xAA,
                                                   0x1F, 0x00, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
        // 16 bytes is 2 x 2 pixels of 4 bytes, so the output has no padding; the 0x5A fill shows
        // any byte that was left unwritten.
        std::vector<unsigned char> target(16, 0x5A);
        ConvertCapturePixels(format, source.data(), 8, 2, 2, target.data());
        // Row one is 0xF800 (red) and 0x07E0 (green); row two is 0x001F (blue) and 0xFFFF (white).
        // No 0xAA padding byte may appear in the output.
        const std::vector<unsigned char> expected = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
                                                     0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(target, expected);
    }
}
