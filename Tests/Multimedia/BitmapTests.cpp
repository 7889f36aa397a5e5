/*
 * Tests pin down the observable behaviour of Multimedia::Bitmap: buffer size and ownership, pixel
 * access and iteration, sub-bitmap extraction, the three scaling modes of Resize and the polygon
 * mask of ClearPixel. Pixels are built with MakeBitmap or MakeCountingBitmap, whose counting bytes
 * let each expected byte be traced back to its source offset. Results are compared as whole byte
 * vectors through PixelBytes. Table-driven suites pass a named case struct to TestWithParam, and a
 * PrintTo overload plus a name lambda report each case under its own name. One test lowers the
 * process address-space limit and restores it on exit, and the death test runs each dying
 * statement inside a temporary working folder.
 */
#include "Multimedia/Bitmap.hpp"

#include "Support/BuildTree.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestBitmap.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The address sanitizer's shadow memory leaves no room for an address-space limit: under its
// runtime, which reads this, it refuses the large allocations itself instead, as the limit does
// in the normal build.
extern "C" const char* __asan_default_options()
{
    // allocator_may_return_null lets a refused allocation fail back to its caller instead of
    // ending the process with a sanitizer report, and max_allocation_size_mb caps any single
    // request at 1024 MiB. So the 4 GiB request in MemoryThatCannotBeHadIsRefused fails while its
    // 40000-byte follow-up succeeds.
    return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

namespace Orvia::Tests
{
    namespace
    {
        using Multimedia::Bitmap;
        using Multimedia::MMRGBColor;
        using System::Math::Coordinate2;
        using Scaling = Bitmap::ScalingType;

        // Checks every observable field of a bitmap that owns no buffer: null data and all sizes
        // zero. This is the state expected after a move, a detach, a release or any refused size.
        void ExpectEmpty(const Bitmap& bitmap)
        {
            EXPECT_EQ(bitmap.GetData(), nullptr);
            EXPECT_EQ(bitmap.GetWidth(), 0);
            EXPECT_EQ(bitmap.GetHeight(), 0);
            EXPECT_EQ(bitmap.GetLineWidth(), 0);
            EXPECT_EQ(bitmap.GetBitsPerPixel(), 0);
            EXPECT_EQ(bitmap.GetBytesPerPixel(), 0);
            EXPECT_EQ(bitmap.GetSize(), 0u);
        }
    }

    // --- Ownership and size -------------------------------------------------------------

    TEST(BitmapSize, LinesHaveNoPadding)
    {
        // 3 pixels of 24 bits give 3 bytes per pixel and a line width of exactly 9, with no
        // rounding up to four bytes; two such lines make 18.
        const Bitmap bitmap(3, 2, 24);
        EXPECT_EQ(bitmap.GetWidth(), 3);
        EXPECT_EQ(bitmap.GetHeight(), 2);
        EXPECT_EQ(bitmap.GetBitsPerPixel(), 24);
        EXPECT_EQ(bitmap.GetBytesPerPixel(), 3);
        EXPECT_EQ(bitmap.GetLineWidth(), 9);
        EXPECT_EQ(bitmap.GetSize(), 18u);
        EXPECT_NE(bitmap.GetData(), nullptr);
    }

    TEST(BitmapSize, SameSizeKeepsThePixels)
    {
        // Counting bytes make any reallocation or clearing visible: the pointer must stay the same
        // and every byte must match a freshly counted bitmap.
        Bitmap bitmap = MakeCountingBitmap(2, 2, 32);
        const std::uint8_t* data = bitmap.GetData();
        EXPECT_TRUE(bitmap.SetSize(2, 2, 32));
        EXPECT_EQ(bitmap.GetData(), data);
        EXPECT_EQ(PixelBytes(bitmap), PixelBytes(MakeCountingBitmap(2, 2, 32)));
    }

    TEST(BitmapSize, OtherSizeReallocates)
    {
        // A different shape allocates again: 5 pixels of 3 bytes give a line of 15, and 3 lines
        // give 45 bytes.
        Bitmap bitmap(2, 2, 32);
        EXPECT_TRUE(bitmap.SetSize(5, 3, 24));
        EXPECT_EQ(bitmap.GetLineWidth(), 15);
        EXPECT_EQ(bitmap.GetSize(), 45u);
    }

    TEST(BitmapSize, EmptySizeHasNoBuffer)
    {
        // Zero width, height and depth hold no buffer at all, both when constructed and when set
        // again to the same empty size, and SetSize still reports success.
        Bitmap bitmap(0, 0, 0);
        ExpectEmpty(bitmap);
        EXPECT_TRUE(bitmap.SetSize(0, 0, 0));
        ExpectEmpty(bitmap);
    }

    TEST(BitmapSize, LineWidthAboveSixteenBitsIsRefused)
    {
        // Each case is a width at one row, the depth, whether SetSize succeeds and the line width
        // it leaves; a refused size leaves line width and size at 0.
        struct Case
        {
            std::uint16_t width;
            std::uint8_t bitsPerPixel;
            bool accepted;
            std::uint16_t lineWidth;
        };
        // The line width must fit 16 bits: 16383 x 4 = 65532 and 21845 x 3 = 65535 fit, while
        // 16384 x 4 = 65536, 21846 x 3 = 65538 and 65535 x 2 = 131070 do not.
        const Case cases[] = {
            {16383, 32, true, 65532}, {16384, 32, false, 0}, {21845, 24, true, 65535},
            {21846, 24, false, 0},    {65535, 8, true, 65535}, {65535, 16, false, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.bitsPerPixel));
            // Starting from a 2 x 2 buffer shows that a refused size also drops the old buffer
            // rather than keeping it.
            Bitmap bitmap(2, 2, 32);
            EXPECT_EQ(bitmap.SetSize(c.width, 1, c.bitsPerPixel), c.accepted);
            EXPECT_EQ(bitmap.GetLineWidth(), c.lineWidth);
            EXPECT_EQ(bitmap.GetData() != nullptr, c.accepted);
            EXPECT_EQ(bitmap.GetSize(), c.lineWidth);
        }
        // The constructor refuses the same overflowing size and yields an empty bitmap.
        ExpectEmpty(Bitmap(16384, 1, 32));
    }

    TEST(BitmapSize, MemoryThatCannotBeHadIsRefused)
    {
        // Puts back the previous address-space limit when the test ends, including an early return
        // from a failed ASSERT. It restores nothing until the limit has actually been lowered.
        struct RestoreLimit
        {
            std::optional<rlimit> limit;
            ~RestoreLimit()
            {
                if (limit)
                {
                    setrlimit(RLIMIT_AS, &*limit);
                }
            }
        } restore;
        // Under the sanitizers the runtime options at the top of this file do the refusing, so the
        // limit is set only in the normal build.
        if (!RunsUnderSanitizers())
        {
            // The process may map only 1 GiB more than it has: 16383 x 65535 pixels of 4 bytes (4 GiB) cannot be had.
            std::ifstream statm("/proc/self/statm");
            // The first field of statm is the process's current virtual size in pages; zero would
            // mean the read failed.
            std::uint64_t pages = 0;
            statm >> pages;
            ASSERT_GT(pages, 0u);
            rlimit previous{};
            ASSERT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
            rlimit limited = previous;
            // Only rlim_cur is lowered and the hard limit from previous is kept, so setrlimit can
            // raise the soft limit back afterwards.
            limited.rlim_cur = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + (std::uint64_t{1} << 30);
            ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
            // Recorded only after setrlimit succeeded, so the destructor restores a limit only
            // when one was changed.
            restore.limit = previous;
        }
        Bitmap bitmap(2, 2, 32);
        // 16383 x 65535 x 4 bytes is about 4 GiB, well past the headroom. SetSize must return
        // false and leave the bitmap empty rather than half-sized.
        EXPECT_FALSE(bitmap.SetSize(16383, 65535, 32));
        ExpectEmpty(bitmap);
        ExpectEmpty(Bitmap(16383, 65535, 32));
        // Memory that can be had still is.
        EXPECT_TRUE(bitmap.SetSize(100, 100, 32));
        // 100 x 100 x 4 = 40000 bytes, well within what the limit still allows.
        EXPECT_EQ(bitmap.GetSize(), 40000u);
    }

    TEST(BitmapOwnership, MoveHandsTheBufferOver)
    {
        // The buffer address is taken before the moves to show that neither move copies the
        // pixels.
        Bitmap source = MakeCountingBitmap(3, 2, 24);
        const std::uint8_t* data = source.GetData();

        Bitmap constructed(std::move(source));
        // A moved-from bitmap is left fully empty, not just without data.
        ExpectEmpty(source);
        EXPECT_EQ(constructed.GetData(), data);
        EXPECT_EQ(constructed.GetLineWidth(), 9);

        // The target owns its own 1 x 1 buffer before the assignment, and that buffer must give
        // way to the moved one.
        Bitmap assigned(1, 1, 32);
        assigned = std::move(constructed);
        ExpectEmpty(constructed);
        EXPECT_EQ(assigned.GetData(), data);
        EXPECT_EQ(assigned.GetWidth(), 3);
        EXPECT_EQ(assigned.GetHeight(), 2);
        EXPECT_EQ(assigned.GetBitsPerPixel(), 24);
    }

    TEST(BitmapOwnership, DetachAndRelease)
    {
        Bitmap bitmap = MakeCountingBitmap(2, 1, 32);
        // DetachData hands the buffer to the caller, who frees it with delete[] here. The bitmap
        // is empty afterwards, and a second detach returns null.
        std::uint8_t* data = bitmap.DetachData();
        ASSERT_NE(data, nullptr);
        // Byte 7 is the last byte of two 4-byte pixels counted from 1, so it holds 8.
        EXPECT_EQ(data[7], 8);
        delete[] data;
        ExpectEmpty(bitmap);
        EXPECT_EQ(bitmap.DetachData(), nullptr);

        Bitmap released(4, 4, 32);
        // Release may be called twice; the second call on an empty bitmap changes nothing.
        released.Release();
        ExpectEmpty(released);
        released.Release();
        ExpectEmpty(released);
    }

    // --- Pixels ---------------------------------------------------------------------------

    TEST(BitmapPixels, PointsInBounds)
    {
        struct Case
        {
            int x, y;
            bool inside;
        };
        const Bitmap bitmap(3, 2, 32);
        // Bounds are half-open, x in 0..2 and y in 0..1 for a 3 x 2 bitmap; the INT_MAX and
        // INT_MIN pair must be refused too.
        for (const Case& c : {Case{0, 0, true}, Case{2, 1, true}, Case{3, 0, false}, Case{-1, 0, false},
                              Case{0, 2, false}, Case{0, -1, false}, Case{INT_MAX, INT_MIN, false}})
        {
            EXPECT_EQ(bitmap.IsPointInBounds(c.x, c.y), c.inside) << c.x << ", " << c.y;
        }
    }

    TEST(BitmapPixels, ColorAtPointIsTheFirstThreeBytes)
    {
        // Only the first three bytes of a pixel form the colour, and at 32 bits the fourth is
        // skipped. Pixel (1, 1) is pixel 3, at offset 12, holding 13, 14 and 15.
        const Bitmap rgba = MakeCountingBitmap(2, 2, 32);
        EXPECT_EQ(rgba.GetColorAtPoint(0, 0), (MMRGBColor{1, 2, 3}));
        EXPECT_EQ(rgba.GetColorAtPoint(1, 1), (MMRGBColor{13, 14, 15}));
        const Bitmap rgb = MakeCountingBitmap(3, 2, 24);
        // At 24 bits pixel (2, 1) is pixel 5, at offset 15, holding 16, 17 and 18.
        EXPECT_EQ(rgb.GetColorAtPoint(2, 1), (MMRGBColor{16, 17, 18}));
    }

    TEST(BitmapPixels, PartialCopyKeepsTheRest)
    {
        Bitmap bitmap = MakeCountingBitmap(2, 1, 32);
        const Bytes source{9, 9, 9};
        // Copying fewer bytes than the buffer holds overwrites only that many from the start and
        // leaves the rest of the counted bytes in place.
        bitmap.CopyFromImageBuffer(source.data(), source.size());
        EXPECT_EQ(PixelBytes(bitmap), (Bytes{9, 9, 9, 4, 5, 6, 7, 8}));
        // A zero-byte copy changes nothing, so the 9 written before remains.
        bitmap.CopyFromImageBuffer(source.data(), 0);
        EXPECT_EQ(PixelBytes(bitmap)[0], 9);
    }

    TEST(BitmapPixels, ForEachPixelVisitsTheClippedRectangleRowByRow)
    {
        struct Case
        {
            // The rectangle is given in 16-bit values and clipped to the 3 x 3 bitmap. visited
            // lists the expected (x, y) order, with x running fastest within each row.
            std::uint16_t x, y, w, h;
            std::vector<std::pair<int, int>> visited;
        };
        // A rectangle larger than the bitmap is cut at its edges, one starting at x = 3 lies
        // wholly outside, and zero width visits nothing.
        const Case cases[] = {
            {0, 0, 2, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
            {1, 1, 10, 10, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
            {2, 0, 1, 3, {{2, 0}, {2, 1}, {2, 2}}},
            {3, 0, 1, 1, {}},
            {0, 0, 0, 5, {}},
            // x + w wraps at 65536 to 0: nothing is visited.
            {1, 0, 65535, 1, {}},
        };
        Bitmap bitmap(3, 3, 32);
        for (const Case& c : cases)
        {
            std::vector<std::pair<int, int>> visited;
            // The explicit PixelFunction picks the non-const overload; the colour argument is
            // unused here.
            bitmap.ForEachPixel(c.x, c.y, c.w, c.h, Bitmap::PixelFunction([&](std::uint16_t x, std::uint16_t y, MMRGBColor&) {
                                    visited.emplace_back(x, y);
                                }));
            EXPECT_EQ(visited, c.visited) << c.x << ", " << c.y << ", " << c.w << ", " << c.h;
        }
    }

    TEST(BitmapPixels, ForEachPixelReferencesTheBuffer)
    {
        Bitmap bitmap = MakeCountingBitmap(2, 1, 32);
        // The colour is a reference into the buffer: writing it changes bytes 4 to 6, the first
        // three of pixel 1, while that pixel's fourth byte, 8, stays.
        bitmap.ForEachPixel(1, 0, 1, 1, Bitmap::PixelFunction([](std::uint16_t, std::uint16_t, MMRGBColor& color) {
                                color = MMRGBColor{0xAA, 0xBB, 0xCC};
                            }));
        EXPECT_EQ(PixelBytes(bitmap), (Bytes{1, 2, 3, 4, 0xAA, 0xBB, 0xCC, 8}));

        const Bitmap& constant = bitmap;
        std::vector<MMRGBColor> colors;
        // Through a const reference, the ConstPixelFunction overload reads the same first three
        // bytes of each pixel.
        constant.ForEachPixel(0, 0, 2, 1, Bitmap::ConstPixelFunction([&](std::uint16_t, std::uint16_t, const MMRGBColor& color) {
                                  colors.push_back(color);
                              }));
        EXPECT_EQ(colors, (std::vector<MMRGBColor>{{1, 2, 3}, {0xAA, 0xBB, 0xCC}}));
    }

    TEST(BitmapPixels, ForEachPixelWithoutFunctionThrows)
    {
        Bitmap bitmap(1, 1, 32);
        // The empty function is still called for the single pixel in range, and std::function
        // throws bad_function_call.
        EXPECT_THROW(bitmap.ForEachPixel(0, 0, 1, 1, Bitmap::PixelFunction{}), std::bad_function_call);
    }

    // A colour is three bytes; pixels narrower than that must not lend it bytes from past
    // the buffer (the sanitizer build shows any such read).
    TEST(BitmapPixels, NarrowPixelsKeepToTheBuffer)
    {
        // Each case gives a depth under 24 bits, its bytes for two pixels and the colour expected
        // at pixel (1, 0).
        struct Case
        {
            std::uint8_t bitsPerPixel;
            Bytes pixels;
            MMRGBColor last;
        };
        // At 8 bits pixel 1 has one byte, 2, so the colour reads 2 then zeros; at 16 bits it reads
        // 3, 4 and a zero. At 4 bits a pixel has 0 whole bytes, so the buffer is empty and the
        // colour is all zeros.
        const Case cases[] = {
            {8, {1, 2}, {2, 0, 0}},
            {16, {1, 2, 3, 4}, {3, 4, 0}},
            {4, {}, {0, 0, 0}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(int(c.bitsPerPixel));
            Bitmap bitmap = MakeBitmap(2, 1, c.bitsPerPixel, c.pixels);
            EXPECT_EQ(bitmap.GetColorAtPoint(1, 0), c.last);

            int visits = 0;
            // At these depths ForEachPixel visits no pixel, and the buffer keeps its bytes.
            bitmap.ForEachPixel(0, 0, 2, 1, Bitmap::PixelFunction([&](std::uint16_t, std::uint16_t, MMRGBColor& color) {
                                    color = MMRGBColor{9, 9, 9};
                                    ++visits;
                                }));
            EXPECT_EQ(visits, 0);
            EXPECT_EQ(PixelBytes(bitmap), c.pixels);
        }
    }

    using BitmapDeathTest = ::testing::Test;

    TEST_F(BitmapDeathTest, BrokenInvariantsEndTheProcess)
    {
        // The threadsafe style runs each death statement in a freshly started copy of the test
        // program rather than a plain fork.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The error handler leaves a dump file in the working folder.
        const TempFolder folder;
        const auto inFolder = [&folder](const std::function<void()>& statement) {
            // The working folder changes only inside the dying process, so the dump file lands in
            // the temporary folder.
            std::filesystem::current_path(folder.GetPath());
            statement();
        };
        // The report names the broken condition and its message.
        const auto report = [](std::string_view condition, std::string_view message) {
            // The expected output is the assertion line followed by the tab-indented message line,
            // each ending in a newline.
            return LiteralPattern("Assertion: " + std::string(condition) + "\n\tMessage: " + std::string(message) + "\n");
        };
        Bitmap bitmap(2, 2, 32);
        // x = 2 is one past the right edge of a 2 x 2 bitmap.
        EXPECT_DEATH(inFolder([&] { bitmap.GetColorAtPoint(2, 0); }),
                     report("isPointInBounds", "Point must be within image in bounds."));
        // A 2 x 2 x 32 buffer holds 16 bytes, so 17 is one too many.
        const Bytes tooMany(17);
        EXPECT_DEATH(inFolder([&] { bitmap.CopyFromImageBuffer(tooMany.data(), tooMany.size()); }),
                     report("bytes <= GetSize()", "Buffer overflow detected."));
        Bitmap& alias = bitmap;
        // Moving through a reference to the same object is self-assignment, which the move
        // assignment asserts against.
        EXPECT_DEATH(inFolder([&] { bitmap = std::move(alias); }), report("this != &other", "Assignment to itself."));
    }

    // --- Sub-bitmaps ----------------------------------------------------------------------

    struct SubBitmapCase
    {
        // The origin is a signed int so it may lie left of or above the source; w and h are the
        // size of the result.
        std::string name;
        int x, y;
        std::uint16_t w, h;
        Bytes expected;
    };

    // Prints only the name, so failure messages show the case name instead of a byte dump.
    void PrintTo(const SubBitmapCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class BitmapSubBitmap : public ::testing::TestWithParam<SubBitmapCase>
    {
    };

    // The source is 2 x 2 at 8 bits: 1 2 / 3 4.
    TEST_P(BitmapSubBitmap, CopiesTheIntersectionAndZeroesTheRest)
    {
        // The result has the requested size and the source depth; only the part that overlaps the
        // source is copied.
        const SubBitmapCase& c = GetParam();
        const Bitmap source = MakeBitmap(2, 2, 8, {1, 2, 3, 4});
        const Bitmap result = source.GetSubBitmap(c.x, c.y, c.w, c.h);
        EXPECT_EQ(result.GetWidth(), c.w);
        EXPECT_EQ(result.GetHeight(), c.h);
        EXPECT_EQ(result.GetBitsPerPixel(), 8);
        EXPECT_EQ(PixelBytes(result), c.expected);
    }

    // NegativeOrigin puts source (0, 0) at (1, 1) of a 3 x 3 result. PastRightAndBottom keeps 2
    // and 4 in column 0 and zeroes the rest. FarAway checks that extreme origins give only zeros.
    INSTANTIATE_TEST_SUITE_P(
        Cases, BitmapSubBitmap,
        ::testing::Values(SubBitmapCase{"Whole", 0, 0, 2, 2, {1, 2, 3, 4}},
                          SubBitmapCase{"OnePixel", 1, 1, 1, 1, {4}},
                          SubBitmapCase{"NegativeOrigin", -1, -1, 3, 3, {0, 0, 0, 0, 1, 2, 0, 3, 4}},
                          SubBitmapCase{"PastRightAndBottom", 1, 0, 2, 3, {2, 0, 4, 0, 0, 0}},
                          SubBitmapCase{"EntirelyOutside", 5, -7, 2, 1, {0, 0}},
                          SubBitmapCase{"FarAway", INT_MAX, INT_MIN, 2, 2, {0, 0, 0, 0}},
                          SubBitmapCase{"NoSize", 0, 0, 0, 0, {}}),
        [](const auto& info) { return info.param.name; });

    TEST(BitmapSubBitmapDepth, WholePixelsAreCopied)
    {
        const Bitmap source = MakeCountingBitmap(2, 2, 32);
        // At 32 bits whole pixels are copied. Result pixel 0 lies at x = -1 and stays four zeros;
        // result pixel 1 is source (0, 1), pixel 2 at offset 8, holding 9 to 12.
        const Bitmap result = source.GetSubBitmap(-1, 1, 2, 1);
        EXPECT_EQ(PixelBytes(result), (Bytes{0, 0, 0, 0, 9, 10, 11, 12}));
    }

    // --- Resize ---------------------------------------------------------------------------

    struct ResizeCase
    {
        // Source size, depth and bytes, then the target size, the scaling mode and the bytes
        // expected after Resize.
        std::string name;
        std::uint16_t width, height;
        std::uint8_t bitsPerPixel;
        Bytes source;
        std::uint16_t newWidth, newHeight;
        Scaling type;
        Bytes expected;
    };

    void PrintTo(const ResizeCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class BitmapResize : public ::testing::TestWithParam<ResizeCase>
    {
    };

    TEST_P(BitmapResize, ScalesAsSpecified)
    {
        const ResizeCase& c = GetParam();
        Bitmap bitmap = MakeBitmap(c.width, c.height, c.bitsPerPixel, c.source);
        // Resize keeps the depth and replaces the pixels with bytes for the new size.
        bitmap.Resize(c.newWidth, c.newHeight, c.type);
        EXPECT_EQ(bitmap.GetWidth(), c.newWidth);
        EXPECT_EQ(bitmap.GetHeight(), c.newHeight);
        EXPECT_EQ(bitmap.GetBitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(PixelBytes(bitmap), c.expected);
    }

    // A 4 x 4 8-bit image whose byte at (x, y) is 4y + x.
    const Bytes s_fourByFour{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

    // Enlarging 2 to 4 with Nearest repeats each pixel. Bilinear blends halfway with truncation,
    // so 255 becomes 127, and it repeats the last sample. Box truncates averages, so {0, 1, 4, 5}
    // gives 2. For 8 to 3, columns start at multiples of the whole box width 2 (0, 2, 4), giving
    // 5, 25 and 45. Rows start at 8 x i / 3 truncated (0, 2, 5), giving 5, 25 and 55. Box
    // enlarging, 16-bit bilinear and an unknown mode give zeros at the new size.
    INSTANTIATE_TEST_SUITE_P(
        Cases, BitmapResize,
        ::testing::Values(
            ResizeCase{"NearestEnlarges", 2, 1, 24, {1, 2, 3, 4, 5, 6}, 4, 1, Scaling::Nearest,
                       {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}},
            ResizeCase{"NearestShrinks", 4, 4, 8, s_fourByFour, 2, 2, Scaling::Nearest, {0, 2, 8, 10}},
            ResizeCase{"NearestRepeatsRows", 1, 2, 8, {7, 9}, 1, 4, Scaling::Nearest, {7, 7, 9, 9}},
            ResizeCase{"BilinearBlendsTopLeftSamples", 2, 1, 24, {0, 0, 0, 100, 200, 255}, 4, 1, Scaling::Bilinear,
                       {0, 0, 0, 50, 100, 127, 100, 200, 255, 100, 200, 255}},
            ResizeCase{"BilinearBlendsRowsAndAlpha", 1, 2, 32, {0, 0, 0, 0, 200, 100, 50, 255}, 1, 4,
                       Scaling::Bilinear, {0, 0, 0, 0, 100, 50, 25, 127, 200, 100, 50, 255, 200, 100, 50, 255}},
            ResizeCase{"BilinearOfSixteenBitsIsZero", 2, 1, 16, {1, 2, 3, 4}, 4, 1, Scaling::Bilinear,
                       Bytes(8, 0)},
            ResizeCase{"BoxAveragesTwoByTwo", 4, 4, 8, s_fourByFour, 2, 2, Scaling::Box, {2, 4, 10, 12}},
            ResizeCase{"BoxAveragesEveryByte", 2, 2, 32, {0, 10, 20, 30, 2, 12, 22, 32, 4, 14, 24, 34, 7, 17, 27, 37},
                       1, 1, Scaling::Box, {3, 13, 23, 33}},
            // Columns start at whole box widths, rows at the fractional ratio.
            ResizeCase{"BoxColumnsFollowTheBoxWidth", 8, 1, 8, {0, 10, 20, 30, 40, 50, 60, 70}, 3, 1, Scaling::Box,
                       {5, 25, 45}},
            ResizeCase{"BoxRowsFollowTheRatio", 1, 8, 8, {0, 10, 20, 30, 40, 50, 60, 70}, 1, 3, Scaling::Box,
                       {5, 25, 55}},
            ResizeCase{"BoxEnlargingIsZero", 2, 1, 8, {100, 200}, 4, 2, Scaling::Box, Bytes(8, 0)},
            ResizeCase{"UnknownTypeIsZero", 2, 1, 8, {100, 200}, 2, 1, static_cast<Scaling>(7), Bytes(2, 0)},
            ResizeCase{"ToNothing", 2, 1, 8, {100, 200}, 0, 3, Scaling::Nearest, {}},
            ResizeCase{"FromNothing", 0, 0, 0, {}, 3, 3, Scaling::Nearest, {}}),
        [](const auto& info) { return info.param.name; });

    TEST(BitmapResizeEmpty, ZeroSizedSourceGivesZeroPixels)
    {
        for (const Scaling type : {Scaling::Nearest, Scaling::Bilinear, Scaling::Box})
        {
            // A width of 0 at 32 bits has no buffer, yet every mode still yields 2 x 2 x 4 = 16
            // zero bytes.
            Bitmap bitmap(0, 5, 32);
            bitmap.Resize(2, 2, type);
            EXPECT_EQ(bitmap.GetWidth(), 2);
            EXPECT_EQ(PixelBytes(bitmap), Bytes(16, 0));
        }
    }

    // --- Polygon mask ---------------------------------------------------------------------

    struct ClearPixelCase
    {
        // The polygon's vertices and which side is cleared: false clears what lies outside the
        // polygon, true what lies inside.
        std::string name;
        std::vector<Coordinate2> points;
        bool inside;
        // 4 x 4 map of the pixels that keep their value, top row first.
        std::vector<std::string> kept;
    };

    void PrintTo(const ClearPixelCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class BitmapClearPixel : public ::testing::TestWithParam<ClearPixelCase>
    {
    };

    TEST_P(BitmapClearPixel, ZeroesThePixelsOnTheFlaggedSide)
    {
        const ClearPixelCase& c = GetParam();
        // Both 24- and 32-bit pixels are checked against the same map.
        for (const std::uint8_t bitsPerPixel : {24, 32})
        {
            SCOPED_TRACE(int(bitsPerPixel));
            // No pixel of a bitmap counted from 1 starts all zero at these sizes (at most 64
            // bytes), so a kept pixel cannot be mistaken for a cleared one.
            const Bitmap original = MakeCountingBitmap(4, 4, bitsPerPixel);
            Bitmap bitmap = MakeCountingBitmap(4, 4, bitsPerPixel);
            bitmap.ClearPixel(c.points, c.inside);
            std::vector<std::string> kept(4, std::string(4, '.'));
            const std::size_t bytes = bitmap.GetBytesPerPixel();
            for (std::size_t i = 0; i < 16; ++i)
            {
                const Bytes pixel(bitmap.GetData() + i * bytes, bitmap.GetData() + (i + 1) * bytes);
                const Bytes before(original.GetData() + i * bytes, original.GetData() + (i + 1) * bytes);
                // A pixel must be either untouched or wholly zeroed; any other change fails.
                if (pixel == before)
                {
                    kept[i / 4][i % 4] = '#';
                }
                else
                {
                    EXPECT_EQ(pixel, Bytes(bytes, 0)) << "pixel " << i;
                }
            }
            EXPECT_EQ(kept, c.kept);
        }
    }

    // Covers pixels (1..2, 1..2); by the rule below, only its bottom row, row 2, counts as inside.
    const std::vector<Coordinate2> s_innerSquare{{1, 1}, {2, 1}, {2, 2}, {1, 2}};

    // With inside false the kept map is the polygon, and true gives its complement. The triangle
    // keeps 0, 2, 3 and 4 pixels per row, and corners at INT_MIN and INT_MAX keep the whole
    // bitmap. With no points nothing is inside, so false clears every pixel and true clears none.
    INSTANTIATE_TEST_SUITE_P(
        Cases, BitmapClearPixel,
        ::testing::Values(
            // The top row of a polygon is outside the mask, its bottom row inside.
            ClearPixelCase{"InnerSquareOutside", s_innerSquare, false, {"....", "....", ".##.", "...."}},
            ClearPixelCase{"InnerSquareInside", s_innerSquare, true, {"####", "####", "#..#", "####"}},
            // A top edge on row 0 is marked by the row-0 rule.
            ClearPixelCase{"WholeBitmap", {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, false, {"####", "####", "####", "####"}},
            ClearPixelCase{"LeftOfTheBitmap", {{-5, 0}, {1, 0}, {1, 3}, {-5, 3}}, false, {"##..", "##..", "##..", "##.."}},
            ClearPixelCase{"Triangle", {{0, 0}, {3, 3}, {0, 3}}, false, {"....", "##..", "###.", "####"}},
            ClearPixelCase{"FarAwayCorners",
                           {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
                           false,
                           {"####", "####", "####", "####"}},
            ClearPixelCase{"NoPointsOutside", {}, false, {"....", "....", "....", "...."}},
            ClearPixelCase{"NoPointsInside", {}, true, {"####", "####", "####", "####"}}),
        [](const auto& info) { return info.param.name; });

    TEST(BitmapClearPixelDepth, OtherDepthsAndEmptyBitmapsStayUnchanged)
    {
        // At 16 bits even an empty point list, which clears everything at 24 or 32 bits, leaves
        // the bytes as they were.
        Bitmap bitmap = MakeCountingBitmap(4, 4, 16);
        bitmap.ClearPixel({}, false);
        EXPECT_EQ(PixelBytes(bitmap), PixelBytes(MakeCountingBitmap(4, 4, 16)));

        // A default bitmap has no buffer, and ClearPixel leaves it empty.
        Bitmap empty;
        empty.ClearPixel({{0, 0}, {1, 1}}, false);
        ExpectEmpty(empty);
    }
}
