/*
 * Drives CaptureContext end to end against a test X server. The fixture starts a server and paints
 * the root window with plain fills. Initialize then brings up the display system, and only after
 * that can a CaptureContext be initialized with a display id and a region. Capture hands width,
 * height and byte count to a callback, which returns the buffer that is filled with blue, green,
 * red and opaque alpha bytes. The Capture record keeps what the callback was given, so tests can
 * read pixels back as 0xRRGGBB. Cases cover regions, monitors at an offset, virtual displays,
 * failed grabs and their logging, an excluded window, 16-bit screens, grabs without MIT-SHM, and
 * bad callbacks or buffers.
 */
#include "System/Device/Display/CaptureContext.hpp"

#include "System/Desktop/Window.hpp"
#include "System/Device/Display/DisplayCache.hpp"

#include "Support/ApplicationDisplay.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/ScreenPattern.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestApplication.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Orvia::System::Device::Display
{
    namespace
    {
        // One application object at namespace scope, shared by every test in this file.
        Tests::TestApplication s_application;

        // 3840 x 1080 at 24 bits; after SetTwoMonitors the second monitor starts at x 1920, as
        // MonitorAtAnOffset checks.
        constexpr Tests::XServerOptions s_wide{"3840x1080x24", {}};

        // Colours as the server's 24-bit TrueColor pixel values, 0xRRGGBB.
        constexpr std::uint32_t s_background = 0x203040;
        constexpr std::uint32_t s_red = 0xFF0000;
        constexpr std::uint32_t s_green = 0x00FF00;
        constexpr std::uint32_t s_blue = 0x0000FF;
        constexpr std::uint32_t s_yellow = 0xFFFF00;
        constexpr std::uint32_t s_white = 0xFFFFFF;

        // What one capture handed to its callback.
        struct Capture
        {
            // Counts callback calls; the failing cases expect 0.
            int calls = 0;
            std::uint16_t width = 0;
            std::uint16_t height = 0;
            std::uint64_t byteCount = 0;
            // Sized by the callback to byteCount plus any extra bytes and filled with 0x5A before
            // the capture writes into it.
            std::vector<unsigned char> bytes;

            // The pixel at (x, y) of the capture, back as 0xRRGGBB, after checking its alpha byte.
            std::uint32_t At(int x, int y) const
            {
                // Rows are width * 4 bytes. For example, (700, 300) in a 1920-wide capture is
                // offset (300 * 1920 + 700) * 4 = 2306800, which holds blue, then green, red and
                // alpha.
                const std::size_t offset = (std::size_t(y) * width + std::size_t(x)) * 4;
                EXPECT_EQ(bytes.at(offset + 3), 0xFF) << "alpha at " << x << "," << y;
                return std::uint32_t{bytes.at(offset + 2)} << 16 | std::uint32_t{bytes.at(offset + 1)} << 8 |
                       bytes.at(offset);
            }
        };

        // Fixture whose tests share the root window, its GC and the painting helpers.
        class CaptureContextTest : public Tests::DisplaySystemTest
        {
        protected:
            // Starts the server with its root window painted in the background colour.
            void Start(const Tests::XServerOptions& options = {})
            {
                DisplaySystemTest::Start(options);
                m_root = DefaultRootWindow(m_display);
                // The GC used by Paint; TearDown frees it.
                m_gc = XCreateGC(m_display, m_root, 0, nullptr);
                // The whole screen is painted first, so every later mark and every unmarked pixel
                // has a known colour.
                Paint(0, 0, DisplayWidth(m_display, 0), DisplayHeight(m_display, 0), s_background);
            }

            // Fills a rectangle of the root window, which keeps what is drawn on it.
            void Paint(int x, int y, int width, int height, std::uint32_t colour)
            {
                XSetForeground(m_display, m_gc, colour);
                XFillRectangle(m_display, m_root, m_gc, x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height));
                // XSync makes the fill reach the server before a later grab reads the root.
                XSync(m_display, False);
            }

            // Marks the corners of a root-window area, and the pixels just outside its top-left corner.
            void MarkCorners(int left, int top, int right, int bottom)
            {
                // Right and bottom are exclusive, so right - 1 and bottom - 1 are the area's last
                // column and row.
                Paint(left, top, 1, 1, s_red);
                Paint(right - 1, top, 1, 1, s_green);
                Paint(left, bottom - 1, 1, 1, s_blue);
                Paint(right - 1, bottom - 1, 1, 1, s_yellow);
                if (left > 0 && top > 0)
                {
                    // If a grab started one pixel up and left, (0, 0) of the capture would read
                    // white instead of red.
                    Paint(left - 1, top - 1, 1, 1, s_white);
                }
            }

            // Checks that the capture called back once with the `width` x `height` area that
            // MarkCorners marked. All four marks of a one-pixel area land on its one pixel.
            static void ExpectMarkedArea(const Capture& capture, int width, int height)
            {
                ASSERT_EQ(capture.calls, 1);
                EXPECT_EQ(capture.width, width);
                EXPECT_EQ(capture.height, height);
                // Taken as the one-pixel area, where yellow, painted last, covers the other three
                // marks.
                if (capture.width <= 1)
                {
                    EXPECT_EQ(capture.At(0, 0), s_yellow);
                    return;
                }
                const int right = capture.width - 1;
                const int bottom = capture.height - 1;
                EXPECT_EQ(capture.At(0, 0), s_red);
                EXPECT_EQ(capture.At(right, 0), s_green);
                EXPECT_EQ(capture.At(0, bottom), s_blue);
                EXPECT_EQ(capture.At(right, bottom), s_yellow);
                // (1, 1) is no corner in any area these tests mark, so it must still be
                // background.
                EXPECT_EQ(capture.At(1, 1), s_background);
            }

            // A pixel of an image the server gave, as 0xRRGGBB: each channel of the image's masks
            // widened to 8 bits by repeating its high bits.
            static std::uint32_t ShownAsRgb(const XImage& image, std::uint32_t pixel)
            {
                // Example for a 5-bit channel of 10000: shifting it left by 3 gives 10000000, and
                // OR-ing in the value shifted right by 2 adds 100, which gives 0x84. An 8-bit
                // channel is returned as it is.
                const auto widen = [pixel](unsigned long mask) {
                    const auto bits = static_cast<std::uint32_t>(mask);
                    const int shift = std::countr_zero(bits);
                    const int width = std::popcount(bits);
                    const std::uint32_t value = (pixel & bits) >> shift;
                    return width == 8 ? value : (value << (8 - width)) | (value >> (2 * width - 8));
                };
                return widen(image.red_mask) << 16 | widen(image.green_mask) << 8 | widen(image.blue_mask);
            }

            // A callback that sizes a byte vector, as the snipping tool's does; `extra` bytes
            // more than asked for are filled with a marker.
            static CaptureCallback Into(Capture& capture, std::size_t extra = 0)
            {
                // The lambda keeps a reference to `capture`, so the Capture must outlive the
                // context.Capture call; Take keeps both in one scope.
                return [&capture, extra](std::uint16_t width, std::uint16_t height, std::uint64_t byteCount) {
                    ++capture.calls;
                    capture.width = width;
                    capture.height = height;
                    capture.byteCount = byteCount;
                    // The 0x5A fill lets LargerBufferKeepsItsTail see that the bytes beyond
                    // byteCount are left alone.
                    capture.bytes.assign(byteCount + extra, 0x5A);
                    return Buffer<unsigned char>(capture.bytes.data(), capture.bytes.size());
                };
            }

            static Capture Take(CaptureContext& context)
            {
                Capture capture;
                context.Capture(Into(capture));
                return capture;
            }

            void TearDown() override
            {
                // XFreeGC needs the connection; without one no GC is freed here.
                if (m_display != nullptr)
                {
                    XFreeGC(m_display, m_gc);
                }
                DisplaySystemTest::TearDown();
            }

            ::Window m_root = 0;
            GC m_gc = nullptr;
        };
    }

    TEST_F(CaptureContextTest, WholeDisplayInBlueGreenRedOpaqueOrder)
    {
        Start();
        MarkCorners(0, 0, 1920, 1080);
        Paint(700, 300, 1, 1, 0x123456);
        // Brings up the display system that CaptureContext::Initialize needs, as the death test at
        // the end shows.
        Initialize();

        CaptureContext context;
        // The region is left, top, right, bottom in root coordinates; display 1 covers the whole
        // 1920 x 1080 screen.
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 1920, 1080}));
        const Capture capture = Take(context);
        ASSERT_NO_FATAL_FAILURE(ExpectMarkedArea(capture, 1920, 1080));
        // 1920 * 1080 pixels * 4 bytes = 8294400.
        EXPECT_EQ(capture.byteCount, 8294400u);
        // The pixel 0x123456 painted at (700, 300) must come out as 56 34 12 FF.
        const std::size_t pixel = (300 * 1920 + 700) * 4;
        EXPECT_EQ(capture.bytes[pixel], 0x56);
        EXPECT_EQ(capture.bytes[pixel + 1], 0x34);
        EXPECT_EQ(capture.bytes[pixel + 2], 0x12);
        EXPECT_EQ(capture.bytes[pixel + 3], 0xFF);
        // Every fourth byte from index 3 on is an alpha byte.
        for (std::size_t i = 3; i < capture.bytes.size(); i += 4)
        {
            ASSERT_EQ(capture.bytes[i], 0xFF) << "alpha of pixel " << i / 4;
        }
    }

    TEST_F(CaptureContextTest, RegionsOfADisplay)
    {
        struct Case
        {
            const char* name;
            Math::Rectangle region;
            // The root-window area expected in the picture.
            Math::Rectangle grabbed;
        };
        // Corners given in either order are put in order, so {400, 50, 100, 250} grabs 100 to 400.
        // A region larger than the display is cut to 1920 x 1080.
        const Case cases[] = {
            {"inside", {100, 50, 400, 250}, {100, 50, 400, 250}},
            {"right to left", {400, 50, 100, 250}, {400, 50, 700, 250}},
            {"bottom to top", {100, 250, 400, 50}, {100, 250, 400, 450}},
            {"larger than the display", {0, 0, 5000, 3000}, {0, 0, 1920, 1080}},
            {"one pixel", {1919, 1079, 1920, 1080}, {1919, 1079, 1920, 1080}},
        };
        Start();
        Initialize();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Each case repaints the background so the previous case's marks cannot show.
            Paint(0, 0, 1920, 1080, s_background);
            MarkCorners(c.grabbed.left, c.grabbed.top, c.grabbed.right, c.grabbed.bottom);
            CaptureContext context;
            ASSERT_TRUE(context.Initialize(1, c.region));
            ASSERT_NO_FATAL_FAILURE(
                ExpectMarkedArea(Take(context), c.grabbed.right - c.grabbed.left, c.grabbed.bottom - c.grabbed.top));
        }
    }

    TEST_F(CaptureContextTest, MonitorAtAnOffset)
    {
        Start(s_wide);
        // Splits the wide screen so that display 2 starts at x 1920.
        m_server->SetTwoMonitors();
        MarkCorners(1920, 0, 3840, 1080);
        // The last column of the left monitor must stay out.
        Paint(1919, 0, 1, 1080, s_white);
        DisplayCache& cache = Initialize();
        ASSERT_EQ(cache.GetDisplayInfo(DisplayID{2})->x, 1920);

        CaptureContext context;
        ASSERT_TRUE(context.Initialize(2, Math::Rectangle{1920, 0, 3840, 1080}));
        const Capture capture = Take(context);
        ASSERT_NO_FATAL_FAILURE(ExpectMarkedArea(capture, 1920, 1080));
        EXPECT_EQ(capture.byteCount, 8294400u);
        // Background at the left edge shows that column 1919 stayed out.
        EXPECT_EQ(capture.At(0, 500), s_background);
    }

    TEST_F(CaptureContextTest, VirtualDisplayRegionIsInsideItsParent)
    {
        Start(s_wide);
        m_server->SetTwoMonitors();
        MarkCorners(2020, 50, 2820, 650);
        DisplayCache& cache = Initialize();
        // The virtual display is given in root coordinates, 2020 to 2820 by 50 to 650, inside
        // monitor 2.
        const DisplayID id = cache.AddVirtualDisplay(Math::Rectangle{2020, 50, 2820, 650});
        ASSERT_NE(id, NoDisplayID);
        // Its x is 100, its place within monitor 2, which starts at root x 1920.
        ASSERT_EQ(cache.GetDisplayInfo(id)->x, 100);

        CaptureContext context;
        // The region 100 to 900 is taken within the parent monitor, so the grab covers root 2020
        // to 2820, where the marks are.
        ASSERT_TRUE(context.Initialize(id, Math::Rectangle{100, 50, 900, 650}));
        ExpectMarkedArea(Take(context), 800, 600);
    }

    TEST_F(CaptureContextTest, ReusedForTheSameAreaSeesNewPixels)
    {
        Start();
        Initialize();
        CaptureContext context;
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{10, 10, 20, 20}));
        // (5, 5) of a region starting at (10, 10) is root pixel (15, 15).
        EXPECT_EQ(Take(context).At(5, 5), s_background);
        Paint(15, 15, 1, 1, s_green);
        // The second grab sees the new green pixel, so nothing from the first grab is reused.
        EXPECT_EQ(Take(context).At(5, 5), s_green);
    }

    TEST_F(CaptureContextTest, LargerBufferKeepsItsTail)
    {
        Start();
        Paint(0, 0, 2, 2, s_red);
        Initialize();
        CaptureContext context;
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 2, 2}));
        Capture capture;
        context.Capture(Into(capture, 5));
        ASSERT_EQ(capture.calls, 1);
        // 2 x 2 pixels * 4 bytes; the 5 extra bytes are not counted in byteCount.
        EXPECT_EQ(capture.byteCount, 16u);
        // Each red pixel is 00 00 FF FF in blue, green, red, alpha order, and the 5 marker bytes
        // behind them keep 0x5A.
        const std::vector<unsigned char> expected = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF,
                                                     0, 0, 0xFF, 0xFF, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
        EXPECT_EQ(capture.bytes, expected);
    }

    TEST_F(CaptureContextTest, AreaPastTheRootEdgeFailsWithoutCallbackAndTheProgramGoesOn)
    {
        struct Case
        {
            const char* name;
            Math::Rectangle region;
            // Error 8 is the X protocol's BadMatch. A left edge of -10 is logged as 65526, that is
            // 65536 - 10, as an unsigned 16-bit value.
            const char* logged;
        };
        // The size fits the display, the place does not: the area is not moved or clipped.
        const Case cases[] = {
            {"past the right edge", {1800, 0, 2000, 100}, "Screen capture of 200x100 at (1800,0) failed, X error 8."},
            {"past the bottom edge", {0, 1000, 100, 1100}, "Screen capture of 100x100 at (0,1000) failed, X error 8."},
            {"left of the root", {-10, 0, 90, 100}, "Screen capture of 100x100 at (65526,0) failed, X error 8."},
        };
        Start();
        Initialize();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CaptureContext context;
            ASSERT_TRUE(context.Initialize(1, c.region));
            // Collects what is printed during the grab so the warning can be searched for.
            Tests::CapturedOutput captured;
            const Capture failed = Take(context);
            const std::string out = captured.Take();
            // The failed grabs here call no callback.
            EXPECT_EQ(failed.calls, 0);
            EXPECT_NE(out.find("Warning"), std::string::npos) << out;
            EXPECT_NE(out.find(c.logged), std::string::npos) << out;
        }

        // The connection still works, and a later protocol error again reaches the handler
        // that was there before.
        CaptureContext context;
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 100, 100}));
        // A good grab on the same connection after the failures.
        EXPECT_EQ(Take(context).calls, 1);
        // Static, so the lambda below needs no capture and converts to the XErrorHandler function
        // pointer.
        static int s_outsideErrors = 0;
        const XErrorHandler previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return ++s_outsideErrors, 0; });
        // This grab fails past the right edge; its error must not reach the handler installed just
        // before it.
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{1900, 0, 2000, 10}));
        EXPECT_EQ(Take(context).calls, 0);
        // Mapping a window id that this test never created draws an error from the server. The
        // count of 1 shows that this error reached the test's handler and that the failed grab
        // before it sent none there.
        XMapWindow(m_display, 0x7FFFFF);
        XSync(m_display, False);
        EXPECT_EQ(s_outsideErrors, 1);
        // Puts back the handler that was there before.
        XSetErrorHandler(previous);
    }

    TEST_F(CaptureContextTest, ExcludedWindowIsHiddenOnlyForTheGrab)
    {
        using Desktop::Window;
        Start();
        // What the server paints where the window uncovers the root.
        XSetWindowBackground(m_display, m_root, s_background);
        XClearWindow(m_display, m_root);
        Initialize();
        // A 200 x 200 window at (100, 100), so (150, 150) of the 400 x 400 capture lies inside it.
        Window window(this, "Overlay", Math::Coordinate2{100, 100}, Math::Size2{200, 200}, Window::Style{3});
        ASSERT_TRUE(window.Create());
        window.Show();
        const auto windowId = static_cast<::Window>(window.GetNative()->window);
        const GC windowGc = XCreateGC(m_display, windowId, 0, nullptr);
        const auto paintWindow = [&] {
            XSetForeground(m_display, windowGc, 0xFF000000 | s_green);
            XFillRectangle(m_display, windowId, windowGc, 0, 0, 200, 200);
            XSync(m_display, False);
        };
        // The server's view of the window: IsViewable or IsUnmapped.
        const auto mapState = [&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(m_display, windowId, &attributes);
            return attributes.map_state;
        };
        paintWindow();

        CaptureContext context;
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 400, 400}));
        // Without an excluded window, the window's green is in the picture.
        EXPECT_EQ(Take(context).At(150, 150), s_green);

        // From here on, each grab hides this window while it runs.
        context.m_excludedWindow = &window;
        struct Case
        {
            const char* name;
            Window::State before;
        };
        // One round starts with the window shown and one with it already hidden.
        for (const Case& c : {Case{"visible", Window::State::Visible}, Case{"hidden", Window::State::Created}})
        {
            SCOPED_TRACE(c.name);
            if (c.before == Window::State::Created)
            {
                window.Hide();
            }
            paintWindow();
            std::optional<Window::State> during;
            int mapStateDuring = -1;
            Capture capture;
            const CaptureCallback into = Into(capture);
            // Wraps the callback to record the window's state and map state while the grab is
            // running.
            context.Capture([&](std::uint16_t width, std::uint16_t height, std::uint64_t byteCount) {
                during = window.GetState();
                mapStateDuring = mapState();
                return into(width, height, byteCount);
            });
            ASSERT_EQ(capture.calls, 1);
            // The root's background, not green, shows where the window was, so the window was
            // unmapped for the grab.
            EXPECT_EQ(capture.At(150, 150), s_background);
            EXPECT_EQ(during, Window::State::Created);
            EXPECT_EQ(mapStateDuring, IsUnmapped);
            // Afterwards the window is back in its earlier state: shown only if it was shown
            // before.
            EXPECT_EQ(window.GetState(), c.before);
            EXPECT_EQ(mapState(), c.before == Window::State::Visible ? IsViewable : IsUnmapped);
        }

        // A callback that throws does not leave a shown window hidden.
        window.Show();
        // The empty callback throws out of Capture, and the window is still shown afterwards.
        EXPECT_THROW(context.Capture(CaptureCallback{}), std::bad_function_call);
        EXPECT_EQ(window.GetState(), Window::State::Visible);
        XFreeGC(m_display, windowGc);
    }

    TEST_F(CaptureContextTest, UnknownDisplayIsRefused)
    {
        Start(s_wide);
        m_server->SetTwoMonitors();
        Initialize();
        CaptureContext context;
        // Only displays 1 and 2 exist with two monitors, so 0, 3 and NoDisplayID are refused.
        for (const DisplayID id : {DisplayID{0}, DisplayID{3}, NoDisplayID})
        {
            SCOPED_TRACE(id);
            EXPECT_FALSE(context.Initialize(id, Math::Rectangle{0, 0, 100, 100}));
        }
    }

    TEST_F(CaptureContextTest, NoDisplayConnectionCallsNothing)
    {
        Start();
        Initialize();
        CaptureContext context;
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 100, 100}));
        ::Display* connection = m_display;
        // With the fixture's connection set to null, Capture calls nothing; putting it back makes
        // the same context grab again.
        m_display = nullptr;
        EXPECT_EQ(Take(context).calls, 0);
        m_display = connection;
        EXPECT_EQ(Take(context).calls, 1);
    }

    TEST_F(CaptureContextTest, EmptyCallbackIsABadFunctionCall)
    {
        Start();
        Initialize();
        CaptureContext context;
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 100, 100}));
        EXPECT_THROW(context.Capture(CaptureCallback{}), std::bad_function_call);
    }

    TEST_F(CaptureContextTest, SmallBufferIsAnAssertion)
    {
        // The threadsafe style runs each death test in a freshly started process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Start();
        Initialize();
        CaptureContext context;
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 100, 100}));
        // One byte short of 100 * 100 * 4 = 40000.
        std::vector<unsigned char> bytes(100 * 100 * 4 - 1);
        EXPECT_DEATH(context.Capture([&](std::uint16_t, std::uint16_t, std::uint64_t) {
            return Buffer<unsigned char>(bytes.data(), bytes.size());
        }),
                     Tests::LiteralPattern("Provided buffer for image is expected to match or exceed the required size."));
    }

    TEST_F(CaptureContextTest, SixteenBitScreenIsWidenedToTheScreensOwnPixels)
    {
        Start({"1920x1080x16", {}});
        // 5-6-5 pixel values: the extremes of each channel, and odd mixtures.
        const std::uint32_t values[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234, 0x8421, 0x7BEF, 0x0821, 0xA5A5};
        for (std::size_t i = 0; i < std::size(values); ++i)
        {
            // Each value fills a 3 x 2 patch side by side from x 100, so column x of the capture
            // shows values[x / 3].
            Paint(100 + static_cast<int>(i) * 3, 200, 3, 2, values[i]);
        }
        Initialize();
        CaptureContext context;
        // 100 to 130 by 200 to 202 covers all ten patches: 30 x 2 pixels.
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{100, 200, 130, 202}));
        const Capture capture = Take(context);
        ASSERT_EQ(capture.calls, 1);
        ASSERT_EQ(capture.width, 30);
        ASSERT_EQ(capture.height, 2);

        // The server's own image of the same area, read back to check the 5-6-5 masks and to
        // compute the expected colours.
        const Tests::ImagePointer screen(
            XGetImage(m_display, m_root, 100, 200, 30, 2, AllPlanes, ZPixmap));
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->bits_per_pixel, 16);
        ASSERT_EQ(screen->red_mask, 0xF800u);
        ASSERT_EQ(screen->green_mask, 0x07E0u);
        ASSERT_EQ(screen->blue_mask, 0x001Fu);
        for (int y = 0; y < 2; ++y)
        {
            for (int x = 0; x < 30; ++x)
            {
                const auto pixel = static_cast<std::uint32_t>(XGetPixel(screen.get(), x, y));
                EXPECT_EQ(pixel, values[x / 3]) << x << "," << y;
                // For example, 0x8421 is expected as 0x848608: red 0x84, green 0x86, blue 0x08.
                EXPECT_EQ(capture.At(x, y), ShownAsRgb(*screen, pixel)) << x << "," << y;
            }
        }
    }

    TEST_F(CaptureContextTest, WithoutSharedMemoryTheGrabGoesOverTheSocketWithTheSameResult)
    {
        // `-extension MIT-SHM` turns the shared-memory extension off, so the grab has to come over
        // the socket.
        Start({"1920x1080x24", {"-extension", "MIT-SHM"}});
        MarkCorners(0, 0, 1920, 1080);
        Initialize();
        CaptureContext context;
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 1920, 1080}));
        ASSERT_NO_FATAL_FAILURE(ExpectMarkedArea(Take(context), 1920, 1080));
        // A failure without shared memory is logged in the same words as with it.
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{1800, 0, 2000, 100}));
        Tests::CapturedOutput captured;
        EXPECT_EQ(Take(context).calls, 0);
        const std::string out = captured.Take();
        EXPECT_NE(out.find("Screen capture of 200x100 at (1800,0) failed, X error 8."), std::string::npos) << out;
    }

    // Over the socket the screen comes in bands of rows; put together they are the whole screen,
    // at an odd height and at 16 bits per pixel too.
    class CaptureContextScreenTest : public CaptureContextTest, public ::testing::WithParamInterface<const char*>
    {
    };

    TEST_P(CaptureContextScreenTest, WithoutSharedMemoryTheBandsMakeUpTheWholeScreen)
    {
        Start({GetParam(), {"-extension", "MIT-SHM"}});
        // Every pixel differs from the ones beside it and from the ones above and below.
        const Tests::ImagePointer shown = Tests::PaintScreenPattern(m_display);
        ASSERT_NE(shown, nullptr);
        Initialize();
        CaptureContext context;
        // The whole 1000 x 1001 screen, with its odd number of rows.
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 1000, 1001}));
        const Capture capture = Take(context);
        ASSERT_EQ(capture.calls, 1);
        ASSERT_EQ(capture.width, 1000);
        ASSERT_EQ(capture.height, 1001);

        int wrongPixels = 0;
        for (int y = 0; y < 1001; ++y)
        {
            for (int x = 0; x < 1000; ++x)
            {
                const auto pixel = static_cast<std::uint32_t>(XGetPixel(shown.get(), x, y));
                // Counts mismatches rather than stopping at the first one, so a wrong band shows
                // as one count.
                wrongPixels += capture.At(x, y) != ShownAsRgb(*shown, pixel);
            }
        }
        EXPECT_EQ(wrongPixels, 0);
    }

    INSTANTIATE_TEST_SUITE_P(Depths, CaptureContextScreenTest, ::testing::Values("1000x1001x24", "1000x1001x16"),
                             [](const ::testing::TestParamInfo<const char*>& info) {
                                 // "1000x1001x16" has its last 'x' at index 9, so the name is
                                 // "16Bits".
                                 return std::string(info.param).substr(std::string(info.param).rfind('x') + 1) + "Bits";
                             });

    TEST_F(CaptureContextTest, ABufferWithoutDataTakesNothing)
    {
        Start();
        Initialize();
        CaptureContext context;
        ASSERT_TRUE(context.Initialize(1, Math::Rectangle{0, 0, 100, 100}));
        int calls = 0;
        // An empty Buffer is taken as nothing to fill: the callback runs once and the context
        // stays usable.
        context.Capture([&calls](std::uint16_t, std::uint16_t, std::uint64_t) {
            ++calls;
            return Buffer<unsigned char>();
        });
        EXPECT_EQ(calls, 1);
        // The next grab still works.
        EXPECT_EQ(Take(context).calls, 1);
    }

    // No fixture here, so the display system is never created.
    TEST(CaptureContextDeathTest, InitializeNeedsTheDisplayCache)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Without a started framework the error handler leaves its dump file in the working folder.
        const Tests::TempFolder folder;
        CaptureContext context;
        // The comma expression changes the working folder and then calls Initialize, both inside
        // the dying process.
        EXPECT_DEATH((std::filesystem::current_path(folder.GetPath()), context.Initialize(1, Math::Rectangle{})),
                     Tests::LiteralPattern("Illegal attempt to get the 'Display System' before it was created."));
    }
}
