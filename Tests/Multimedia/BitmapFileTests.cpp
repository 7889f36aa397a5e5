/*
 * Tests Multimedia::Bitmap's BMP and PNG reading and writing, from files, from memory and through
 * folder descriptors. BitmapFileTest gives each test a fresh temporary folder with helpers to
 * write, read and list it, and MakeBmp builds a BMP header field by field so that each case can
 * change one field. The cases check the exact bytes of written BMPs, round trips, the BMP layouts
 * the reader accepts, malformed BMP and PNG input that must be refused, and PNG colour types
 * arriving as blue, green, red, alpha. Further tests check that failed writes leave the path as it
 * was, that links and deep paths are handled, that the reader is chosen by extension, and that
 * FIFOs and unallocatable images are refused.
 */
#include "Multimedia/Bitmap.hpp"

#include "Multimedia/BmpTestFile.hpp"
#include "Multimedia/PngTestFile.hpp"
#include "Support/BuildTree.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/Fifo.hpp"
#include "Support/FileSizeLimit.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestBitmap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Orvia::Tests
{
    namespace
    {
        using Multimedia::Bitmap;

        // Converts byte for byte, so zero bytes are kept.
        std::string ToString(const Bytes& bytes)
        {
            return std::string(bytes.begin(), bytes.end());
        }

        Bytes ToBytes(const std::string& text)
        {
            return Bytes(text.begin(), text.end());
        }

        // The header fields a reader looks at; the defaults describe a top-down 3 x 2 image
        // at 24 bits with its pixels right after the 54 header bytes.
        struct BmpFields
        {
            // Written little-endian, this gives the first two bytes 0x42, 0x4D, as in the expected
            // files below.
            std::uint16_t signature = 0x4D42;
            std::uint32_t offset = 54;
            std::uint32_t infoSize = 40;
            std::int32_t width = 3;
            // A negative height means rows are stored top row first.
            std::int32_t height = -2;
            std::uint16_t bitsPerPixel = 24;
            std::uint32_t compression = 0;
        };

        // Writes the lowest byte first, `size` bytes in all. For example, a height of -2 cast to
        // 32 bits gives FE FF FF FF, and 78 gives 4E 00 00 00.
        void PutLittleEndian(Bytes& bytes, std::size_t offset, std::size_t size, std::uint32_t value)
        {
            for (std::size_t i = 0; i < size; ++i, value >>= 8)
            {
                bytes[offset + i] = static_cast<std::uint8_t>(value);
            }
        }

        // The 54 header bytes followed by `payload`.
        Bytes MakeBmp(const BmpFields& fields, const Bytes& payload)
        {
            // 54 bytes: a 14-byte file header followed by a 40-byte info header. Fields not set
            // here, such as the image size and the colour counts, stay 0.
            Bytes bytes(54, 0);
            PutLittleEndian(bytes, 0, 2, fields.signature);
            // The size field is always 54 plus the payload, even when `offset` or `infoSize`
            // describe a different layout, so only the field under test is wrong.
            PutLittleEndian(bytes, 2, 4, static_cast<std::uint32_t>(54 + payload.size()));
            PutLittleEndian(bytes, 10, 4, fields.offset);
            PutLittleEndian(bytes, 14, 4, fields.infoSize);
            PutLittleEndian(bytes, 18, 4, static_cast<std::uint32_t>(fields.width));
            PutLittleEndian(bytes, 22, 4, static_cast<std::uint32_t>(fields.height));
            // The plane count is always 1.
            PutLittleEndian(bytes, 26, 2, 1);
            PutLittleEndian(bytes, 28, 2, fields.bitsPerPixel);
            PutLittleEndian(bytes, 30, 4, fields.compression);
            bytes.insert(bytes.end(), payload.begin(), payload.end());
            return bytes;
        }

        Bytes Prefix(const Bytes& bytes, std::size_t size)
        {
            // The requested size is clamped to the data's length, so asking for more than there is
            // returns the whole data.
            return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
        }

        Bytes Filler(std::size_t size, std::uint8_t value = 0x5A)
        {
            return Bytes(size, value);
        }

        class BitmapFileTest : public ::testing::Test
        {
        protected:
            std::string PathOf(const std::string& name) const { return m_folder.GetPath() + "/" + name; }

            std::string Write(const std::string& name, const Bytes& bytes) const
            {
                // Overwrites any earlier file of the same name and returns its full path, so a
                // case can write and load in one expression.
                WriteFile(PathOf(name), ToString(bytes));
                return PathOf(name);
            }

            Bytes Read(const std::string& name) const { return ToBytes(ReadFile(PathOf(name))); }

            // Every name in the folder, hidden ones included, sorted.
            std::vector<std::string> Names() const
            {
                std::vector<std::string> names;
                for (const auto& entry : std::filesystem::directory_iterator(m_folder.GetPath()))
                {
                    names.push_back(entry.path().filename().string());
                }
                std::sort(names.begin(), names.end());
                return names;
            }

            // The bytes of a PNG written straight through libpng.
            Bytes PngBytes(const PngTestImage& image) const
            {
                // Writes through the test file writer into the test's own folder as source.png and
                // returns those bytes; a later call replaces the file.
                WritePngTestFile(PathOf("source.png"), image);
                return Read("source.png");
            }

            TempFolder m_folder;
        };
    }

    // --- BMP writing ----------------------------------------------------------------------

    TEST_F(BitmapFileTest, BmpOfThreeByTwoAtTwentyFourBitsIsSeventyEightBytes)
    {
        // Three 24-bit pixels take 9 bytes, padded to 12 so each row is a multiple of 4; 54 + 2 *
        // 12 = 78. The counting bitmap numbers its bytes 1 to 18 across both rows.
        const Bytes expected{
            0x42, 0x4D, 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                    // file header
            40, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0,         // size, width, -height, planes, bits
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // compression .. important colours
            1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,                                    // top row, padded to 12
            10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0,
        };
        ASSERT_TRUE(MakeCountingBitmap(3, 2, 24).SaveToFile(PathOf("out.bmp")));
        EXPECT_EQ(Read("out.bmp"), expected);
    }

    TEST_F(BitmapFileTest, BmpOfTwoByTwoAtThirtyTwoBitsIsSeventyBytes)
    {
        // Two 32-bit pixels already fill 8 bytes, so rows need no padding: 54 + 2 * 8 = 70.
        Bytes expected{
            0x42, 0x4D, 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
            40, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        };
        for (std::uint8_t byte = 1; byte <= 16; ++byte)
        {
            expected.push_back(byte);
        }
        ASSERT_TRUE(MakeCountingBitmap(2, 2, 32).SaveToFile(PathOf("out.bmp")));
        EXPECT_EQ(Read("out.bmp"), expected);
    }

    TEST_F(BitmapFileTest, BmpRoundTrips)
    {
        struct Case
        {
            std::uint16_t width, height;
            std::uint8_t bitsPerPixel;
        };
        // A width of 37 at 24 bits gives 111 bytes per row, padded to 112, which exercises padding
        // on a longer row; 1 x 1 needs 3 bytes of padding.
        for (const Case& c : {Case{3, 2, 24}, Case{2, 2, 32}, Case{1, 1, 24}, Case{37, 5, 24}, Case{37, 5, 32}})
        {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bitsPerPixel));
            const Bitmap original = MakeCountingBitmap(c.width, c.height, c.bitsPerPixel);
            ASSERT_TRUE(original.SaveToFile(PathOf("round.bmp")));

            Bitmap fromFile;
            ASSERT_TRUE(fromFile.LoadFromFile(PathOf("round.bmp")));
            Bitmap fromMemory;
            const Bytes bytes = Read("round.bmp");
            ASSERT_TRUE(fromMemory.LoadFromMemory(bytes.data(), bytes.size()));
            // The file reader and the memory reader must agree on the same bytes.
            for (const Bitmap* loaded : {&fromFile, &fromMemory})
            {
                EXPECT_EQ(loaded->GetWidth(), c.width);
                EXPECT_EQ(loaded->GetHeight(), c.height);
                EXPECT_EQ(loaded->GetBitsPerPixel(), c.bitsPerPixel);
                EXPECT_EQ(PixelBytes(*loaded), PixelBytes(original));
            }
        }
    }

    // --- BMP reading ----------------------------------------------------------------------

    struct BmpReadCase
    {
        std::string name;
        Bytes file;
        std::uint16_t width, height;
        std::uint8_t bitsPerPixel;
        Bytes pixels;
    };

    void PrintTo(const BmpReadCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class BmpRead : public BitmapFileTest, public ::testing::WithParamInterface<BmpReadCase>
    {
    };

    TEST_P(BmpRead, FromMemoryAndFromFile)
    {
        const BmpReadCase& c = GetParam();
        Bitmap fromMemory;
        ASSERT_TRUE(fromMemory.LoadFromMemory(c.file.data(), c.file.size()));
        Bitmap fromFile;
        ASSERT_TRUE(fromFile.LoadFromFile(Write("image.bmp", c.file)));
        for (const Bitmap* loaded : {&fromMemory, &fromFile})
        {
            EXPECT_EQ(loaded->GetWidth(), c.width);
            EXPECT_EQ(loaded->GetHeight(), c.height);
            EXPECT_EQ(loaded->GetBitsPerPixel(), c.bitsPerPixel);
            EXPECT_EQ(PixelBytes(*loaded), c.pixels);
        }
    }

    // Three 24-bit pixels each, 9 bytes. The 0xEE filler below pads each row to 12 and must never
    // reach the pixels.
    const Bytes s_topRow{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes s_bottomRow{11, 12, 13, 14, 15, 16, 17, 18, 19};

    Bytes Concat(std::initializer_list<Bytes> parts)
    {
        Bytes result;
        for (const Bytes& part : parts)
        {
            result.insert(result.end(), part.begin(), part.end());
        }
        return result;
    }

    // A 3 x 2 picture at 32 bits, rows top down: the colour bytes of s_topRow and s_bottomRow,
    // each pixel's fourth byte taken from `fourth`.
    Bytes WithFourthBytes(const Bytes& fourth)
    {
        // Six pixels of 3 colour bytes each. Each fourth byte is taken in pixel order, top row
        // first.
        const Bytes colours = Concat({s_topRow, s_bottomRow});
        Bytes pixels;
        for (std::size_t pixel = 0; pixel < 6; ++pixel)
        {
            const auto colour = colours.begin() + static_cast<std::ptrdiff_t>(pixel * 3);
            pixels.insert(pixels.end(), colour, colour + 3);
            pixels.push_back(fourth.at(pixel));
        }
        return pixels;
    }

    INSTANTIATE_TEST_SUITE_P(
        Cases, BmpRead,
        ::testing::Values(
            // A positive height stores the bottom row first; padding bytes are skipped.
            BmpReadCase{"BottomUp", MakeBmp({.height = 2}, Concat({s_bottomRow, Filler(3, 0xEE), s_topRow, Filler(3, 0xEE)})),
                        3, 2, 24, Concat({s_topRow, s_bottomRow})},
            BmpReadCase{"TopDown", MakeBmp({}, Concat({s_topRow, Filler(3, 0xEE), s_bottomRow, Filler(3, 0xEE)})), 3, 2,
                        24, Concat({s_topRow, s_bottomRow})},
            // The rows need to be inside the file; the last row's padding does not.
            BmpReadCase{"LastPaddingMissing", MakeBmp({}, Concat({s_topRow, Filler(3, 0xEE), s_bottomRow})), 3, 2, 24,
                        Concat({s_topRow, s_bottomRow})},
            // Common tools write 124-byte headers and say where the pixels start.
            BmpReadCase{"LongInfoHeader", MakeBmp({.offset = 138, .infoSize = 124, .width = 2, .height = -1, .bitsPerPixel = 32},
                                                  Concat({Filler(84, 0), {1, 2, 3, 4, 5, 6, 7, 8}})),
                        2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8}},
            BmpReadCase{"GapBeforePixels", MakeBmp({.offset = 60, .width = 1, .height = 1}, Concat({Filler(6, 0xEE), {7, 8, 9}})),
                        1, 1, 24, {7, 8, 9}},
            // Most writers leave a 32-bit pixel's fourth byte unused, at 0: such a picture is
            // opaque. A fourth byte other than 0 anywhere makes them all alpha, kept as they are.
            BmpReadCase{"UnusedFourthBytesReadOpaque", BottomUpBmpTestFile(3, 2, 32, WithFourthBytes({0, 0, 0, 0, 0, 0})),
                        3, 2, 32, WithFourthBytes({255, 255, 255, 255, 255, 255})},
            BmpReadCase{"AlphaIsKept", BottomUpBmpTestFile(3, 2, 32, WithFourthBytes({0, 128, 255, 1, 0, 64})), 3, 2, 32,
                        WithFourthBytes({0, 128, 255, 1, 0, 64})},
            BmpReadCase{"OneFourthByteInTheFirstPixelKeepsAlpha",
                        BottomUpBmpTestFile(3, 2, 32, WithFourthBytes({1, 0, 0, 0, 0, 0})), 3, 2, 32,
                        WithFourthBytes({1, 0, 0, 0, 0, 0})},
            BmpReadCase{"OneFourthByteInTheLastPixelKeepsAlpha",
                        BottomUpBmpTestFile(3, 2, 32, WithFourthBytes({0, 0, 0, 0, 0, 2})), 3, 2, 32,
                        WithFourthBytes({0, 0, 0, 0, 0, 2})}),
        [](const auto& info) { return info.param.name; });

    // --- Hostile BMP files ------------------------------------------------------------------

    struct HostileCase
    {
        // A function rather than bytes, so each case builds its file only when its test runs.
        std::string name;
        std::function<Bytes()> make;
    };

    void PrintTo(const HostileCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class HostileBmp : public BitmapFileTest, public ::testing::WithParamInterface<HostileCase>
    {
    };

    TEST_P(HostileBmp, IsRefused)
    {
        const Bytes file = GetParam().make();
        Bitmap fromMemory;
        // Both loaders must refuse the same bytes: from memory and from a written file.
        EXPECT_FALSE(fromMemory.LoadFromMemory(file.data(), file.size()));
        Bitmap fromFile;
        EXPECT_FALSE(fromFile.LoadFromFile(Write("hostile.bmp", file)));
    }

    // Twelve bytes: one padded row of the default 3 x 2 image.
    const Bytes s_row = Filler(12);

    // Worked sizes: ThirteenBytes is shorter than the 14-byte file header, and TruncatedInfoHeader
    // stops at 40 of its 54 bytes. EightBitsWithColourTable puts its pixels at 54 + 256 * 4 =
    // 1078. MissingRow holds one 12-byte row of the two needed. LastRowShort has 8 of the last
    // row's 9 colour bytes. OffsetLeavesTooFewRows starts at 60 and leaves 18 bytes where 12 + 9 =
    // 21 are needed. OffsetInsideLongHeader points at 54, inside a header that ends at 14 + 124 =
    // 138.
    INSTANTIATE_TEST_SUITE_P(
        Cases, HostileBmp,
        ::testing::Values(
            HostileCase{"Empty", [] { return Bytes{}; }},
            HostileCase{"ThirteenBytes", [] { return Prefix(MakeBmp({}, {}), 13); }},
            HostileCase{"TruncatedInfoHeader", [] { return Prefix(MakeBmp({}, {}), 40); }},
            HostileCase{"HeaderOnly", [] { return MakeBmp({}, {}); }},
            HostileCase{"WrongSignature", [] { return MakeBmp({.signature = 0x4E42}, Concat({s_row, s_row})); }},
            HostileCase{"BitFields", [] { return MakeBmp({.bitsPerPixel = 32, .compression = 3}, Filler(24)); }},
            HostileCase{"RunLength", [] { return MakeBmp({.compression = 1}, Concat({s_row, s_row})); }},
            HostileCase{"OneBit", [] { return MakeBmp({.bitsPerPixel = 1}, Filler(64)); }},
            HostileCase{"EightBitsWithColourTable", [] { return MakeBmp({.offset = 1078, .bitsPerPixel = 8}, Filler(1100)); }},
            HostileCase{"SixteenBits", [] { return MakeBmp({.bitsPerPixel = 16}, Filler(64)); }},
            HostileCase{"ZeroDepth", [] { return MakeBmp({.bitsPerPixel = 0}, Filler(64)); }},
            HostileCase{"ZeroWidth", [] { return MakeBmp({.width = 0}, Filler(64)); }},
            HostileCase{"NegativeWidth", [] { return MakeBmp({.width = -3}, Filler(64)); }},
            HostileCase{"ZeroHeight", [] { return MakeBmp({.height = 0}, Filler(64)); }},
            HostileCase{"SmallestHeight", [] { return MakeBmp({.height = INT_MIN}, Filler(64)); }},
            HostileCase{"HeightAboveSixteenBits", [] { return MakeBmp({.width = 1, .height = 65536}, Filler(65536 * 4)); }},
            HostileCase{"WidthAboveSixteenBits", [] { return MakeBmp({.width = 65536, .height = 1}, Filler(65536 * 3)); }},
            HostileCase{"LineAboveSixteenBits", [] { return MakeBmp({.width = 16384, .height = 1, .bitsPerPixel = 32}, Filler(65536)); }},
            // Claims four gigabytes in a tiny file: refused before anything is allocated.
            HostileCase{"HugeClaimTinyFile", [] { return MakeBmp({.width = 16383, .height = 65535, .bitsPerPixel = 32}, Filler(16)); }},
            HostileCase{"MissingRow", [] { return MakeBmp({}, s_row); }},
            HostileCase{"LastRowShort", [] { return MakeBmp({}, Concat({s_row, Filler(8)})); }},
            HostileCase{"OffsetZero", [] { return MakeBmp({.offset = 0}, Concat({s_row, s_row})); }},
            HostileCase{"OffsetInsideHeader", [] { return MakeBmp({.offset = 20}, Concat({s_row, s_row})); }},
            HostileCase{"OffsetInsideLongHeader", [] { return MakeBmp({.offset = 54, .infoSize = 124}, Filler(200)); }},
            HostileCase{"OffsetPastEnd", [] { return MakeBmp({.offset = 1000000}, Concat({s_row, s_row})); }},
            HostileCase{"OffsetAtMaximum", [] { return MakeBmp({.offset = 0xFFFFFFFF}, Concat({s_row, s_row})); }},
            HostileCase{"OffsetLeavesTooFewRows", [] { return MakeBmp({.offset = 60}, Concat({s_row, s_row})); }},
            HostileCase{"CoreHeader", [] { return MakeBmp({.infoSize = 12}, Concat({s_row, s_row})); }}),
        [](const auto& info) { return info.param.name; });

    TEST(BmpMemory, NullAndShortBuffersAreRefused)
    {
        Bitmap bitmap;
        // A null buffer is refused even though it claims 100 bytes.
        EXPECT_FALSE(bitmap.LoadFromMemory(nullptr, 100));
        const Bytes file = MakeBmp({}, Concat({s_row, s_row}));
        // 13 bytes is shorter than the file header.
        EXPECT_FALSE(bitmap.LoadFromMemory(file.data(), 13));
        // The same bytes with a size that cuts the last row: the reader stays inside the size.
        EXPECT_FALSE(bitmap.LoadFromMemory(file.data(), file.size() - 4));
        // The full 78-byte buffer loads, so the refusals above come from the sizes alone. At 74
        // bytes, the last row, which starts at 66 and needs 9 bytes, runs past the end.
        EXPECT_TRUE(bitmap.LoadFromMemory(file.data(), file.size()));
    }

    // --- PNG writing ----------------------------------------------------------------------

    TEST_F(BitmapFileTest, PngRoundTrips)
    {
        // The counting bitmap's bytes run on across rows, so a row put in the wrong place changes
        // the bytes compared below.
        const Bitmap rgba = MakeCountingBitmap(37, 5, 32);
        ASSERT_TRUE(rgba.SaveAsPng(PathOf("rgba.png")));
        Bitmap loaded;
        ASSERT_TRUE(loaded.LoadFromPng(PathOf("rgba.png")));
        EXPECT_EQ(loaded.GetWidth(), 37);
        EXPECT_EQ(loaded.GetHeight(), 5);
        EXPECT_EQ(loaded.GetBitsPerPixel(), 32);
        EXPECT_EQ(PixelBytes(loaded), PixelBytes(rgba));

        // A 24-bit bitmap comes back with 32 bits and opaque alpha.
        const Bitmap rgb = MakeCountingBitmap(37, 5, 24);
        ASSERT_TRUE(rgb.SaveAsPng(PathOf("rgb.png")));
        // LoadFromFile picks the PNG reader from the ".png" extension.
        ASSERT_TRUE(loaded.LoadFromFile(PathOf("rgb.png")));
        Bytes expected;
        const Bytes source = PixelBytes(rgb);
        for (std::size_t i = 0; i < source.size(); i += 3)
        {
            // Every 3-byte source pixel becomes 4 bytes, with alpha 255.
            expected.insert(expected.end(), {source[i], source[i + 1], source[i + 2], 0xFF});
        }
        EXPECT_EQ(loaded.GetBitsPerPixel(), 32);
        EXPECT_EQ(PixelBytes(loaded), expected);
    }

    TEST_F(BitmapFileTest, PngHoldsRedGreenBlueInFileOrder)
    {
        struct Case
        {
            std::uint8_t bitsPerPixel;
            png_uint_32 format;
            Bytes fileSamples;
        };
        // The bitmap holds its channels blue first, but the file holds red first. So bitmap bytes
        // 1, 2, 3, 4 read back from the file as 3, 2, 1, 4, and a 24-bit bitmap gives a file
        // without alpha.
        for (const Case& c : {Case{32, PNG_FORMAT_RGBA, {3, 2, 1, 4, 7, 6, 5, 8}}, Case{24, PNG_FORMAT_RGB, {3, 2, 1, 6, 5, 4}}})
        {
            SCOPED_TRACE(int(c.bitsPerPixel));
            ASSERT_TRUE(MakeCountingBitmap(2, 1, c.bitsPerPixel).SaveAsPng(PathOf("order.png")));
            // An independent decoder: libpng's simplified reader in the file's own format.
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            ASSERT_NE(png_image_begin_read_from_file(&image, PathOf("order.png").c_str()), 0);
            EXPECT_EQ(image.format, c.format);
            // PNG_IMAGE_SIZE with the row stride of 0 passed below asks for tightly packed rows in
            // the file's own format.
            Bytes samples(PNG_IMAGE_SIZE(image));
            ASSERT_NE(png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr), 0);
            EXPECT_EQ(samples, c.fileSamples);
        }
    }

    // --- Writers that cannot write ----------------------------------------------------------

    TEST_F(BitmapFileTest, WritersReportFailure)
    {
        struct Case
        {
            std::string name;
            std::function<Bitmap()> bitmap;
            std::string path;
        };
        // In every case both writers must fail: a folder that does not exist, a bitmap with no
        // pixels, a 16-bit depth, and a height of 0.
        const Case cases[] = {
            {"MissingFolder", [] { return MakeCountingBitmap(3, 2, 32); }, PathOf("missing/out")},
            {"EmptyBitmap", [] { return Bitmap(); }, PathOf("empty")},
            {"SixteenBits", [] { return MakeCountingBitmap(2, 2, 16); }, PathOf("sixteen")},
            {"NoRows", [] { return Bitmap(4, 0, 32); }, PathOf("norows")},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Each call builds a fresh bitmap, so the two writers never share one object.
            EXPECT_FALSE(c.bitmap().SaveToFile(c.path));
            EXPECT_FALSE(c.bitmap().SaveAsPng(c.path));
            // Checked after both writers, so neither may leave a partial or side file behind.
            EXPECT_TRUE(Names().empty());
        }
    }

    // Both writers, by name, for the tables below.
    struct Writer
    {
        const char* name;
        // A pointer to a const member function, called below as (bitmap.*writer.save)(path), so
        // one loop runs both formats.
        bool (Bitmap::*save)(const std::filesystem::path&) const;
    };

    const Writer s_writers[] = {{"Bmp", &Bitmap::SaveToFile}, {"Png", &Bitmap::SaveAsPng}};

    // A disk that fills up half-way, as a file-size limit stands in for it: the write fails,
    // nothing new stays behind, and a file that was at the path keeps what it held.
    TEST_F(BitmapFileTest, WriteThatFailsHalfWayLeavesThePathAsItWas)
    {
        // 64 * 64 * 4 = 16384 bytes of pixels, against a 1000-byte limit.
        const Bitmap bitmap = MakeBitmap(64, 64, 32, NoiseBytes(64 * 64 * 4));
        for (const Writer& writer : s_writers)
        {
            SCOPED_TRACE(writer.name);
            const std::string earlier = Write("earlier", ToBytes("what was here"));
            bool saved = true;
            {
                FileSizeLimit limit(1000);
                // Writes to a new name under the limit; the result is checked after the limit is
                // lifted.
                saved = (bitmap.*writer.save)(PathOf("new"));
                // Overwriting the existing file must fail too, yet leave its text as it was, so
                // the image cannot have been written into that file in place.
                EXPECT_FALSE((bitmap.*writer.save)(earlier));
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(Names(), std::vector<std::string>{"earlier"});
            EXPECT_EQ(ReadFile(earlier), "what was here");
        }
    }

    // A written image takes the path's place whole; no other file is left in the folder.
    TEST_F(BitmapFileTest, WriteReplacesAnEarlierFileAndLeavesNothingElse)
    {
        const Bitmap bitmap = MakeCountingBitmap(3, 2, 32);
        for (const Writer& writer : s_writers)
        {
            SCOPED_TRACE(writer.name);
            // The old text is longer than the image's first bytes, so a write that did not
            // truncate the file would leave its tail after the image.
            Write("image", ToBytes("an older and longer text than the image's first bytes"));
            ASSERT_TRUE((bitmap.*writer.save)(PathOf("image")));
            EXPECT_EQ(Names(), std::vector<std::string>{"image"});
            Bitmap loaded;
            const Bytes bytes = Read("image");
            // "image" has no extension, which LoadFromFile refuses. So the BMP is read from
            // memory, and the PNG through LoadFromPng, which takes the path as it is.
            EXPECT_TRUE(writer.save == &Bitmap::SaveToFile ? loaded.LoadFromMemory(bytes.data(), bytes.size())
                                                           : loaded.LoadFromPng(PathOf("image")));
            EXPECT_EQ(PixelBytes(loaded), PixelBytes(bitmap));
        }
    }

    // In a folder whose path is near PATH_MAX, where the image's whole path is too long to be
    // named, the writers given the folder and the image's name put the image there whole.
    TEST_F(BitmapFileTest, WriterByNameInAFolderNearPathMaxSavesTheImage)
    {
        const Bitmap bitmap = MakeCountingBitmap(3, 2, 32);
        // A folder path of 4095 bytes, so the folder plus "/image.bmp" is longer than any path the
        // system accepts.
        const std::string deep = NestedFolderPath(PathOf("deep"), 4095);
        ASSERT_TRUE(std::filesystem::create_directories(deep));
        // Holds the folder open so it can be reached by descriptor and through a short path.
        const HeldFolder folder(deep);
        ASSERT_TRUE(folder.IsOpen());
        // The writers take the folder's descriptor and a bare name, so no whole path is ever
        // formed.
        ASSERT_TRUE(bitmap.SaveToFileAt(folder.GetDescriptor(), "image.bmp"));
        ASSERT_TRUE(bitmap.SaveAsPngAt(folder.GetDescriptor(), "image.png"));

        std::vector<std::string> names;
        // Listed through the held folder's short path; the folder's own path is too long to open.
        for (const auto& entry : std::filesystem::directory_iterator(folder.GetPath()))
        {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"image.bmp", "image.png"}));
        Bitmap bmp;
        const Bytes bytes = ToBytes(ReadFile(folder.GetPath() + "/image.bmp"));
        ASSERT_TRUE(bmp.LoadFromMemory(bytes.data(), bytes.size()));
        EXPECT_EQ(PixelBytes(bmp), PixelBytes(bitmap));
        Bitmap png;
        ASSERT_TRUE(png.LoadFromPng(folder.GetPath() + "/image.png"));
        EXPECT_EQ(PixelBytes(png), PixelBytes(bitmap));
    }

    // A link planted at the path is replaced by the image; the file it pointed at is untouched.
    TEST_F(BitmapFileTest, LinkAtThePathIsReplacedNotFollowed)
    {
        const Bitmap bitmap = MakeCountingBitmap(3, 2, 24);
        for (const Writer& writer : s_writers)
        {
            SCOPED_TRACE(writer.name);
            const std::string victim = Write("victim", ToBytes("keep me"));
            std::filesystem::remove(PathOf("image"));
            // The link points at an existing file, which must keep its text.
            std::filesystem::create_symlink(victim, PathOf("image"));
            ASSERT_TRUE((bitmap.*writer.save)(PathOf("image")));
            EXPECT_EQ(ReadFile(victim), "keep me");
            // symlink_status looks at the entry itself, so a regular file here means the link was
            // replaced, not written through.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(PathOf("image"))));
            EXPECT_EQ(Names(), (std::vector<std::string>{"image", "victim"}));
        }
    }

    // Only a file or a link gives way to an image: a folder or a pipe at the path stays.
    TEST_F(BitmapFileTest, FolderOrPipeAtThePathIsLeftAlone)
    {
        const Bitmap bitmap = MakeCountingBitmap(3, 2, 24);
        std::filesystem::create_directory(PathOf("folder"));
        // 0600 gives the owner read and write access; a writer opening the pipe to write could
        // block waiting for a reader.
        ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
        for (const Writer& writer : s_writers)
        {
            SCOPED_TRACE(writer.name);
            EXPECT_FALSE((bitmap.*writer.save)(PathOf("folder")));
            EXPECT_FALSE((bitmap.*writer.save)(PathOf("pipe")));
            EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder")));
            EXPECT_TRUE(std::filesystem::is_fifo(PathOf("pipe")));
            // Neither the folder nor the pipe is touched, and no side file is left.
            EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "pipe"}));
        }
    }

    // --- Reading by extension ---------------------------------------------------------------

    TEST_F(BitmapFileTest, ExtensionChoosesTheReader)
    {
        const Bitmap source = MakeCountingBitmap(2, 2, 32);
        ASSERT_TRUE(source.SaveAsPng(PathOf("image.png")));
        ASSERT_TRUE(source.SaveToFile(PathOf("image.bmp")));
        const Bytes png = Read("image.png");
        const Bytes bmp = Read("image.bmp");
        std::filesystem::create_directory(PathOf("dir"));

        struct Case
        {
            std::string path;
            bool loads;
        };
        // The reader is chosen by the exact, lower-case extension, not by the content: upper-case
        // extensions, ".txt" and swapped contents all fail. "dir/.png" loads as a file named
        // ".png". The bare "noextension" and ".png" are relative names, resolved against the
        // process's current folder, where this test wrote neither.
        const Case cases[] = {
            {PathOf("image.png"), true},
            {PathOf("image.bmp"), true},
            {Write("dir/.png", png), true},
            {Write("upper.PNG", png), false},
            {Write("upper.BMP", bmp), false},
            {Write("image.txt", png), false},
            {Write("swapped.png", bmp), false},
            {Write("swapped.bmp", png), false},
            {PathOf("missing.png"), false},
            {PathOf("missing.bmp"), false},
            {PathOf("dir.bmp"), false},
            {"noextension", false},
            {".png", false},
        };
        // dir.bmp is made a folder, so the BMP reader meets something that is not a file.
        std::filesystem::create_directory(PathOf("dir.bmp"));
        for (const Case& c : cases)
        {
            Bitmap bitmap;
            // Streams the path into a failure message, so a failing case is named.
            EXPECT_EQ(bitmap.LoadFromFile(c.path), c.loads) << c.path;
            if (c.loads)
            {
                EXPECT_EQ(PixelBytes(bitmap), PixelBytes(source)) << c.path;
            }
        }
    }

    // --- PNG reading of every colour type ---------------------------------------------------

    struct PngReadCase
    {
        std::string name;
        PngTestImage image;
        // The bitmap's bytes: blue, green, red, alpha.
        Bytes expected;
    };

    void PrintTo(const PngReadCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class PngRead : public BitmapFileTest, public ::testing::WithParamInterface<PngReadCase>
    {
    };

    // Every colour type and depth is converted to 32 bits, blue, green, red, alpha, with alpha 255
    // where the file gives none.
    TEST_P(PngRead, ArrivesAsBlueGreenRedAlpha)
    {
        const PngReadCase& c = GetParam();
        WritePngTestFile(PathOf("input.png"), c.image);
        Bitmap bitmap;
        ASSERT_TRUE(bitmap.LoadFromPng(PathOf("input.png")));
        EXPECT_EQ(bitmap.GetWidth(), c.image.width);
        EXPECT_EQ(bitmap.GetHeight(), c.image.height);
        EXPECT_EQ(bitmap.GetBitsPerPixel(), 32);
        EXPECT_EQ(PixelBytes(bitmap), c.expected);
    }

    PngTestImage Image(png_uint_32 width, png_uint_32 height, int colorType, int bitDepth, Bytes rows)
    {
        PngTestImage image;
        image.width = width;
        image.height = height;
        image.colorType = colorType;
        image.bitDepth = bitDepth;
        image.rows = std::move(rows);
        return image;
    }

    // Any palette entries past the end of `alpha` are opaque; in the cases below, index 2 reads
    // with alpha 255.
    PngTestImage WithPalette(PngTestImage image, std::vector<png_color> palette, Bytes alpha = {})
    {
        image.palette = std::move(palette);
        image.paletteAlpha = std::move(alpha);
        return image;
    }

    PngTestImage WithTransparentColor(PngTestImage image, png_color_16 color)
    {
        image.transparentColor = color;
        return image;
    }

    PngTestImage Interlaced(PngTestImage image)
    {
        image.interlaced = true;
        return image;
    }

    PngTestImage Annotated(PngTestImage image)
    {
        image.annotated = true;
        return image;
    }

    // Three entries, red, blue and (10, 20, 30), which come out reversed per pixel as blue, green,
    // red.
    const std::vector<png_color> s_palette{{255, 0, 0}, {0, 0, 255}, {10, 20, 30}};

    // Worked cases: in Rgb8WithTransparentColor the colour (10, 20, 30) matches the first pixel,
    // so that pixel's alpha is 0. Grey2's 0x1B holds the samples 0, 1, 2, 3, which scale by 85 to
    // 0, 85, 170, 255. The 16-bit cases keep each sample's high byte: Rgb16 has red 0x1234, green
    // 0x5678 and blue 0x9ABC, which give 0x9A, 0x56, 0x12.
    INSTANTIATE_TEST_SUITE_P(
        Cases, PngRead,
        ::testing::Values(
            PngReadCase{"Rgb8", Image(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}),
                        {30, 20, 10, 255, 60, 50, 40, 255}},
            PngReadCase{"Rgba8", Image(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 40, 50, 60, 70, 80}),
                        {30, 20, 10, 40, 70, 60, 50, 80}},
            PngReadCase{"Rgb8WithTransparentColor",
                        WithTransparentColor(Image(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}), {0, 10, 20, 30, 0}),
                        {30, 20, 10, 0, 60, 50, 40, 255}},
            PngReadCase{"Palette8", WithPalette(Image(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}), s_palette),
                        {0, 0, 255, 255, 255, 0, 0, 255, 30, 20, 10, 255}},
            PngReadCase{"Palette8WithTransparency",
                        WithPalette(Image(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}), s_palette, {128, 0}),
                        {0, 0, 255, 128, 255, 0, 0, 0, 30, 20, 10, 255}},
            // Indices 1, 0, 2 packed high nibble first.
            PngReadCase{"Palette4", WithPalette(Image(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x10, 0x20}), s_palette),
                        {255, 0, 0, 255, 0, 0, 255, 255, 30, 20, 10, 255}},
            // Samples 0, 1, 1, 0, 1 packed high bit first.
            PngReadCase{"Grey1", Image(5, 1, PNG_COLOR_TYPE_GRAY, 1, {0x68}),
                        {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
            PngReadCase{"Grey2", Image(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}),
                        {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
            PngReadCase{"Grey8", Image(1, 2, PNG_COLOR_TYPE_GRAY, 8, {7, 200}), {7, 7, 7, 255, 200, 200, 200, 255}},
            PngReadCase{"Grey8WithTransparentGrey",
                        WithTransparentColor(Image(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 200}), {0, 0, 0, 0, 200}),
                        {7, 7, 7, 255, 200, 200, 200, 0}},
            PngReadCase{"GreyAlpha8", Image(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 100, 200, 5}),
                        {7, 7, 7, 100, 200, 200, 200, 5}},
            PngReadCase{"Grey16", Image(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0xAB, 0xCD}), {0xAB, 0xAB, 0xAB, 255}},
            PngReadCase{"GreyAlpha16", Image(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x10, 0x20, 0x30, 0x40}),
                        {0x10, 0x10, 0x10, 0x30}},
            PngReadCase{"Rgb16", Image(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}),
                        {0x9A, 0x56, 0x12, 255}},
            PngReadCase{"Rgba16", Image(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
                        {0x55, 0x33, 0x11, 0x77}},
            // Text and suggested palettes are passed over: they say nothing about the pixels.
            PngReadCase{"Rgb8WithTextAndSuggestedPalette", Annotated(Image(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60})),
                        {30, 20, 10, 255, 60, 50, 40, 255}},
            PngReadCase{"InterlacedRgb8",
                        Interlaced(Image(3, 3, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                                       15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})),
                        {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255, 15, 14, 13, 255, 18, 17, 16, 255,
                         21, 20, 19, 255, 24, 23, 22, 255, 27, 26, 25, 255}}),
        [](const auto& info) { return info.param.name; });

    // --- Hostile PNG files ------------------------------------------------------------------

    class HostilePng : public BitmapFileTest, public ::testing::WithParamInterface<HostileCase>
    {
    };

    TEST_P(HostilePng, IsRefused)
    {
        // The same bytes are refused by LoadFromPng and by LoadFromFile, which reaches the PNG
        // reader through the ".png" extension.
        const Bytes file = GetParam().make();
        Bitmap bitmap;
        EXPECT_FALSE(bitmap.LoadFromPng(Write("hostile.png", file)));
        EXPECT_FALSE(bitmap.LoadFromFile(PathOf("hostile.png")));
    }

    // A valid PNG whose image data spans many bytes, and one grey 1-bit image of any size.
    Bytes NoisyPng()
    {
        // The folder is removed when the function returns, so the bytes are read before that.
        TempFolder folder;
        WritePngTestFile(folder.GetPath() + "/noise.png",
                         Image(64, 64, PNG_COLOR_TYPE_RGB, 8, NoiseBytes(64 * 64 * 3)));
        return ToBytes(ReadFile(folder.GetPath() + "/noise.png"));
    }

    Bytes GreyPng(png_uint_32 width, png_uint_32 height)
    {
        TempFolder folder;
        WritePngTestFile(folder.GetPath() + "/grey.png",
                         Image(width, height, PNG_COLOR_TYPE_GRAY, 1, Bytes(std::size_t(height) * ((width + 7) / 8), 0xA5)));
        return ToBytes(ReadFile(folder.GetPath() + "/grey.png"));
    }

    Bytes ChunkClaimPng(const char* type)
    {
        TempFolder folder;
        WriteChunkClaimPngTestFile(folder.GetPath() + "/claim.png", type);
        // The test file writer produces this chunk's claim; only the resulting bytes are used.
        return ToBytes(ReadFile(folder.GetPath() + "/claim.png"));
    }

    // HeaderOnly stops after 33 bytes: the 8-byte signature and the header chunk, which has a
    // length, a type, 13 bytes of data and a CRC. The size cases: 16384 * 4 = 65536 bytes per line
    // is one over 16 bits, and a height of 70000 passes 65535.
    INSTANTIATE_TEST_SUITE_P(
        Cases, HostilePng,
        ::testing::Values(
            HostileCase{"Empty", [] { return Bytes{}; }},
            HostileCase{"SignatureOnly", [] { return Prefix(NoisyPng(), 8); }},
            HostileCase{"HeaderOnly", [] { return Prefix(NoisyPng(), 33); }},
            HostileCase{"TruncatedImageData", [] { return Prefix(NoisyPng(), NoisyPng().size() / 2); }},
            HostileCase{"BadHeaderChecksum",
                        [] {
                            Bytes bytes = NoisyPng();
                            // The width sits at bytes 16 to 19, after the signature and the
                            // chunk's length and type, stored high byte first. Flipping a bit here
                            // no longer matches the chunk's CRC.
                            bytes[19] ^= 0x01; // the width's low byte
                            return bytes;
                        }},
            HostileCase{"NotAPng", [] { return MakeBmp({}, Filler(24)); }},
            HostileCase{"TwentyThousandWide", [] { return GreyPng(20000, 1); }},
            HostileCase{"LineAboveSixteenBits", [] { return GreyPng(16384, 1); }},
            HostileCase{"TallerThanSixteenBits", [] { return GreyPng(1, 70000); }},
            // 41 bytes whose last chunk claims 2 GiB: it fails at the end of the file, without
            // taking the claimed memory first.
            HostileCase{"TextClaimingTwoGibibytes", [] { return ChunkClaimPng("tEXt"); }},
            HostileCase{"CompressedTextClaimingTwoGibibytes", [] { return ChunkClaimPng("zTXt"); }},
            HostileCase{"InternationalTextClaimingTwoGibibytes", [] { return ChunkClaimPng("iTXt"); }},
            HostileCase{"SuggestedPaletteClaimingTwoGibibytes", [] { return ChunkClaimPng("sPLT"); }}),
        [](const auto& info) { return info.param.name; });

    TEST_F(BitmapFileTest, WidestPngTheBitmapHoldsLoads)
    {
        Bitmap bitmap;
        // 16383 pixels at 4 bytes make a 65532-byte line, the widest that stays under 16 bits.
        ASSERT_TRUE(bitmap.LoadFromPng(Write("wide.png", GreyPng(16383, 1))));
        EXPECT_EQ(bitmap.GetWidth(), 16383);
        EXPECT_EQ(bitmap.GetLineWidth(), 65532);
        // Every byte is 0xA5 = 1010 0101; column 16382 is the seventh sample of its byte.
        EXPECT_EQ(bitmap.GetColorAtPoint(0, 0), (Multimedia::MMRGBColor{255, 255, 255}));
        EXPECT_EQ(bitmap.GetColorAtPoint(1, 0), (Multimedia::MMRGBColor{0, 0, 0}));
        EXPECT_EQ(bitmap.GetColorAtPoint(16382, 0), (Multimedia::MMRGBColor{0, 0, 0}));
        // The expanded grey pixel is opaque: byte 3 of pixel 16382, at 16382 * 4 + 3, is alpha.
        EXPECT_EQ(bitmap.GetData()[16382 * 4 + 3], 255);
    }

    // --- Files that are no images -----------------------------------------------------------

    // Opening a FIFO for reading would wait for a writer: it is refused without being opened.
    TEST_F(BitmapFileTest, FifoIsRefusedWithoutWaiting)
    {
        for (const std::string name : {"pipe.png", "pipe.bmp"})
        {
            SCOPED_TRACE(name);
            const Fifo fifo(PathOf(name));
            Bitmap bitmap;
            bool loaded = true;
            // ReturnsWithin checks the call finishes in time, since a blocked open would hang the
            // test.
            EXPECT_TRUE(fifo.ReturnsWithin([&] { loaded = bitmap.LoadFromFile(fifo.GetPath()); }));
            EXPECT_FALSE(loaded);
            loaded = true;
            EXPECT_TRUE(fifo.ReturnsWithin([&] { loaded = bitmap.LoadFromPng(fifo.GetPath()); }));
            EXPECT_FALSE(loaded);
        }
    }

    // Under a limited address space, images within the pixel limit whose pixels cannot be
    // allocated are refused, and the program goes on to the next file.
    TEST_F(BitmapFileTest, ImageWhosePixelsCannotBeAllocatedIsRefused)
    {
        if (Orvia::Tests::RunsUnderSanitizers())
        {
            // The skip message gives the reason the limited address space cannot be tested under
            // the sanitizers.
            GTEST_SKIP() << "the address sanitizer reserves far more address space than the limit leaves";
        }
        // Each claims a gigabyte: 16383 x 16385 pixels, just within the limit.
        const std::string truncated = PathOf("truncated.png");
        WriteBlackPngTestFile(truncated, 16383, 16385, true);
        const std::string png = PathOf("black.png");
        WriteBlackPngTestFile(png, 16383, 16385);
        const std::string bmp = PathOf("black.bmp");
        WriteSparseBmpTestFile(bmp, 16383, 16385, 32);
        const std::string small = PathOf("small.png");
        WriteBlackPngTestFile(small, 64, 64);

        ChildOptions options;
        options.timeout = std::chrono::seconds(60);
        // The loads run in a child process, which applies its own memory limit, so the limit never
        // touches this test process. The 60-second timeout keeps a hung child from stalling the
        // run.
        const ChildResult result =
            RunChild({TestBinDirectory() + "/LoadUnderMemoryLimitProgram", truncated, png, bmp, small}, options);
        EXPECT_EQ(result.signal, std::nullopt);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out,
                  truncated + " refused\n" + png + " refused\n" + bmp + " refused\n" + small + " loaded\n");
    }
}
