#include "Support/ChildProcess.hpp"
#include "Support/IndexRanges.hpp"
#include "Support/ProgramAlias.hpp"
#include "Support/TempFolder.hpp"
#include "Support/XServer.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>

// The guide lines of the real program, as the screen shows them while a user moves the pointer.
namespace Orvia::Tests
{
    namespace
    {
        using namespace std::chrono_literals;

        constexpr int s_screenWidth = 1920;
        constexpr int s_screenHeight = 1080;
        constexpr unsigned long s_white = 0xFFFFFF;
        const std::string s_wholeRow = "0-" + std::to_string(s_screenWidth - 1);
        const std::string s_wholeColumn = "0-" + std::to_string(s_screenHeight - 1);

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

        // Pallwick on this test's own full-HD server with a fresh HOME, its overlay read back
        // from the window, the pointer driven through XTest.
        class PallwickGuideLinesTest : public XServerUserTest
        {
        protected:
            XServerOptions GetServerOptions() const override
            {
                XServerOptions options;
                options.openGl = true;
                options.screen = std::to_string(s_screenWidth) + "x" + std::to_string(s_screenHeight) + "x24";
                return options;
            }

            void TearDown() override
            {
                m_program.reset();
                XServerUserTest::TearDown();
            }

            void Start()
            {
                ChildOptions options;
                options.environment["HOME"] = m_home.GetPath();
                m_program = std::make_unique<BackgroundChild>(std::vector<std::string>{m_alias.GetPath()}, options);
            }

            // The overlay: without a window manager, the only mapped window below the root.
            std::optional<::Window> FindOverlay()
            {
                Display* display = m_user.get();
                ::Window root = 0;
                ::Window parent = 0;
                ::Window* children = nullptr;
                unsigned count = 0;
                if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
                {
                    return std::nullopt;
                }
                std::optional<::Window> found;
                for (unsigned index = 0; index < count && !found; ++index)
                {
                    XWindowAttributes attributes;
                    if (XGetWindowAttributes(display, children[index], &attributes) != 0 &&
                        attributes.c_class == InputOutput && attributes.map_state == IsViewable)
                    {
                        found = children[index];
                        m_overlayTop = attributes.y;
                    }
                }
                if (children != nullptr)
                {
                    XFree(children);
                }
                return found;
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
                return WhiteRanges(Shown(0, y, s_screenWidth, 1)) == s_wholeRow &&
                       WhiteRanges(Shown(x + 1, 0, 1, s_screenHeight)) == s_wholeColumn;
            }

            // Polls until the condition holds, for at most `timeout`, while the program runs.
            template <typename Condition>
            bool WaitFor(Condition condition, std::chrono::milliseconds timeout = 20s)
            {
                const auto end = std::chrono::steady_clock::now() + timeout;
                while (!condition())
                {
                    if (std::chrono::steady_clock::now() > end || !m_program->IsRunning())
                    {
                        return false;
                    }
                    std::this_thread::sleep_for(20ms);
                }
                return true;
            }

            bool WaitForOverlay()
            {
                return WaitFor([this] {
                    const std::optional<::Window> overlay = FindOverlay();
                    m_overlay = overlay.value_or(0);
                    return overlay.has_value();
                });
            }

            // Moves the pointer from where it is to (x, y) of the screen with one relative
            // motion, which reaches the program as a raw motion event.
            void MovePointerTo(int x, int y)
            {
                Display* display = m_user.get();
                ::Window root = 0;
                ::Window child = 0;
                int pointerX = 0;
                int pointerY = 0;
                int windowX = 0;
                int windowY = 0;
                unsigned mask = 0;
                XQueryPointer(display, DefaultRootWindow(display), &root, &child, &pointerX, &pointerY, &windowX,
                              &windowY, &mask);
                XTestFakeRelativeMotionEvent(display, x - pointerX, y - pointerY, CurrentTime);
                XSync(display, False);
            }

            void TapEscape()
            {
                Display* display = m_user.get();
                const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
                XTestFakeKeyEvent(display, escape, True, CurrentTime);
                XTestFakeKeyEvent(display, escape, False, CurrentTime);
                XSync(display, False);
            }

            ProgramAlias m_alias{ORVIA_BIN_DIR "/Pallwick"};
            TempFolder m_home;
            std::unique_ptr<BackgroundChild> m_program;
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
        Start();
        ASSERT_TRUE(WaitForOverlay());
        // The first frames show the guides where the pointer starts, in the middle of the screen.
        EXPECT_TRUE(WaitFor([this] { return GuidesAt(s_screenWidth / 2, s_screenHeight / 2); }));

        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 100}, {960, 540}, {1500, 300}, {1900, 1070}})
        {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            MovePointerTo(x, y);
            EXPECT_TRUE(WaitFor([this, x = x, y = y] { return GuidesAt(x, y); }, 10s));
            const std::string column = std::to_string(x + 1);
            const std::string row = std::to_string(y);
            EXPECT_EQ(WhiteRanges(Shown(0, y, s_screenWidth, 1)), s_wholeRow);
            EXPECT_EQ(WhiteRanges(Shown(0, y - 1, s_screenWidth, 1)), column);
            EXPECT_EQ(WhiteRanges(Shown(0, y + 1, s_screenWidth, 1)), column);
            EXPECT_EQ(WhiteRanges(Shown(x + 1, 0, 1, s_screenHeight)), s_wholeColumn);
            EXPECT_EQ(WhiteRanges(Shown(x, 0, 1, s_screenHeight)), row);
            EXPECT_EQ(WhiteRanges(Shown(x + 2, 0, 1, s_screenHeight)), row);
        }

        TapEscape();
        const std::optional<int> status = m_program->Wait(15s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
}
