#include "Kelstow/Tools/Snipping/PallwickFixture.hpp"
#include "Support/IndexRanges.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

// The guide lines of the real program, as the screen shows them while a user moves the pointer.
namespace Orvia::Tests
{
    namespace
    {
        constexpr int s_fullHdWidth = 1920;
        constexpr int s_fullHdHeight = 1080;
        constexpr unsigned long s_white = 0xFFFFFF;
        const std::string s_wholeRow = "0-" + std::to_string(s_fullHdWidth - 1);
        const std::string s_wholeColumn = "0-" + std::to_string(s_fullHdHeight - 1);

        // Where along a run of pixels they are white.
        std::vector<int> WhitePixels(const std::vector<unsigned long>& pixels)
        {
            std::vector<int> white;
            for (std::size_t index = 0; index < pixels.size(); ++index)
            {
                if (pixels[index] == s_white)
                {
                    white.push_back(static_cast<int>(index));
                }
            }
            return white;
        }

        // The white pixels of a run as index ranges: "0-1919" for a whole row of the screen.
        std::string WhiteRanges(const std::vector<unsigned long>& pixels)
        {
            return Tests::DescribeIndexRanges(WhitePixels(pixels));
        }

        // Pallwick on this test's own full-HD server, its overlay read back from the window, the
        // pointer driven through XTest.
        class PallwickGuideLinesTest : public PallwickFixture
        {
        protected:
            PallwickGuideLinesTest()
                : PallwickFixture(PallwickServer(std::to_string(s_fullHdWidth) + "x" + std::to_string(s_fullHdHeight) +
                                                 "x24"))
            {
            }

            // The pixels of a rectangle of the screen as the overlay window holds them, row by
            // row, without alpha; empty when the window cannot be read.
            std::vector<unsigned long> Shown(int x, int y, int width, int height)
            {
                XImage* image = XGetImage(m_user.get(), m_overlay, x, y - m_overlayTop, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
                if (image == nullptr)
                {
                    return {};
                }
                std::vector<unsigned long> pixels;
                for (int row = 0; row < height; ++row)
                {
                    for (int column = 0; column < width; ++column)
                    {
                        pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
                    }
                }
                XDestroyImage(image);
                return pixels;
            }

            // Whether the whole row y and the whole column x + 1 show white.
            bool GuidesAt(int x, int y)
            {
                return WhiteRanges(Shown(0, y, s_fullHdWidth, 1)) == s_wholeRow &&
                       WhiteRanges(Shown(x + 1, 0, 1, s_fullHdHeight)) == s_wholeColumn;
            }

            // Waits until the overlay is mapped and drawn, and keeps it.
            bool WaitForOverlay()
            {
                const std::optional<TopLevelWindow> overlay = WaitForDrawnOverlay();
                if (!overlay)
                {
                    return false;
                }
                m_overlay = overlay->window;
                m_overlayTop = overlay->geometry.y;
                return true;
            }

            // Moves the pointer from where it is to (x, y) of the screen with one relative
            // motion, which reaches the program as a raw motion event.
            void MovePointerTo(int x, int y)
            {
                const auto [pointerX, pointerY] = Pointer();
                Move(x - pointerX, y - pointerY);
            }

            ::Window m_overlay = 0;
            // The overlay stands one pixel above the screen.
            int m_overlayTop = 0;
        };
    }

    // The horizontal guide fills the pointer's row and the vertical guide the column right of
    // the pointer, one pixel wide each and from edge to edge of the screen; beside them only the
    // other guide's crossing is white. The screen is black, so its capture shows no white, and
    // the magnifier with its texts stands a gap away from the pointer.
    TEST_F(PallwickGuideLinesTest, GuidesFollowThePointerOnePixelWideAcrossTheScreen)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay());
        // The first frames show the guides where the pointer starts, in the middle of the screen.
        EXPECT_TRUE(WaitWhileRunning([this] { return GuidesAt(s_fullHdWidth / 2, s_fullHdHeight / 2); }));

        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 100}, {960, 540}, {1500, 300}, {1900, 1070}})
        {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            MovePointerTo(x, y);
            EXPECT_TRUE(WaitWhileRunning([this, x = x, y = y] { return GuidesAt(x, y); }, 10s));
            const std::string column = std::to_string(x + 1);
            const std::string row = std::to_string(y);
            EXPECT_EQ(WhiteRanges(Shown(0, y, s_fullHdWidth, 1)), s_wholeRow);
            EXPECT_EQ(WhiteRanges(Shown(0, y - 1, s_fullHdWidth, 1)), column);
            EXPECT_EQ(WhiteRanges(Shown(0, y + 1, s_fullHdWidth, 1)), column);
            EXPECT_EQ(WhiteRanges(Shown(x + 1, 0, 1, s_fullHdHeight)), s_wholeColumn);
            EXPECT_EQ(WhiteRanges(Shown(x, 0, 1, s_fullHdHeight)), row);
            EXPECT_EQ(WhiteRanges(Shown(x + 2, 0, 1, s_fullHdHeight)), row);
        }

        TapEscape();
        const std::optional<int> status = program.Wait(15s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
}
