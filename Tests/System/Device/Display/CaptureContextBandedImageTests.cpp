#include "Support/ScreenPattern.hpp"
#include "Support/XServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Status...) would rename gtest's own names.
#include "System/Device/Display/CaptureContextBandedImage_linux.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Orvia::System::Device::Display
{
    // Whatever the band height, the bands are the area's rows in order, none taller than asked:
    // odd heights leave a shorter last band, and a 16-bit screen keeps its own pixels.
    TEST(CaptureBandedImageTest, BandsAreTheAreasRowsInOrder)
    {
        struct Case
        {
            std::uint16_t rowsPerBand;
            std::size_t bands;
        };
        for (const char* screen : {"641x1001x24", "641x1001x16"})
        {
            SCOPED_TRACE(screen);
            const Tests::XServer server({screen, {"-extension", "MIT-SHM"}});
            const Tests::DisplayPointer display = Tests::OpenDisplay(server.GetDisplayName());
            const Tests::ImagePointer reference = Tests::PaintScreenPattern(display.get());
            ASSERT_NE(reference, nullptr);
            // The area leaves out the screen's first row and column and its last ones: 639 x 999.
            for (const Case& c : {Case{1, 999}, Case{2, 500}, Case{7, 143}, Case{998, 2}, Case{999, 1}, Case{1000, 1},
                                  Case{65535, 1}})
            {
                SCOPED_TRACE(c.rowsPerBand);
                CaptureBandedImage image;
                ASSERT_TRUE(image.Grab(display.get(), 1, 1, 639, 999, c.rowsPerBand));
                const std::vector<const XImage*> bands = image.GetBands();
                ASSERT_EQ(bands.size(), c.bands);
                int top = 0;
                int wrongPixels = 0;
                for (const XImage* band : bands)
                {
                    ASSERT_EQ(band->width, 639);
                    ASSERT_EQ(band->height, std::min(int{c.rowsPerBand}, 999 - top));
                    ASSERT_EQ(band->bits_per_pixel, reference->bits_per_pixel);
                    for (int y = 0; y < band->height; ++y)
                    {
                        for (int x = 0; x < band->width; ++x)
                        {
                            wrongPixels += XGetPixel(const_cast<XImage*>(band), x, y) !=
                                           XGetPixel(reference.get(), x + 1, top + y + 1);
                        }
                    }
                    top += band->height;
                }
                EXPECT_EQ(top, 999);
                EXPECT_EQ(wrongPixels, 0);
            }
        }
    }

    TEST(CaptureBandedImageTest, ABandTheServerRefusesFailsTheGrabWithItsError)
    {
        const Tests::XServer server({"640x480x24", {"-extension", "MIT-SHM"}});
        const Tests::DisplayPointer display = Tests::OpenDisplay(server.GetDisplayName());
        CaptureBandedImage image;
        // The first bands are inside the root window, the last ones reach beyond its bottom.
        EXPECT_FALSE(image.Grab(display.get(), 0, 400, 640, 100, 7));
        EXPECT_EQ(image.GetErrorCode(), BadMatch);
        EXPECT_TRUE(image.GetBands().empty());
        // The connection goes on.
        EXPECT_TRUE(image.Grab(display.get(), 0, 380, 640, 100, 7));
        EXPECT_EQ(image.GetErrorCode(), 0);
        EXPECT_EQ(image.GetBands().size(), 15u);
    }

    // No band's reply holds more than a mebibyte at any depth, and each holds at least one row.
    TEST(CaptureBandedImageTest, BandsAreSmallForAnyWidth)
    {
        for (const std::uint16_t width : {std::uint16_t{1}, std::uint16_t{641}, std::uint16_t{1920},
                                          std::uint16_t{32767}, std::uint16_t{65535}})
        {
            SCOPED_TRACE(width);
            const std::uint16_t rows = CaptureBandedImage::GetRowsPerBand(width);
            EXPECT_GE(rows, 1);
            EXPECT_LE(std::uint64_t{rows} * width * 4, std::uint64_t{1} << 20);
        }
    }
}
