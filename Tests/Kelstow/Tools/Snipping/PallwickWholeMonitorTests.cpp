#include "Kelstow/Tools/Snipping/PallwickRunFixture.hpp"

namespace Orvia::Tests
{
    namespace
    {
        // A saved snip's pixels as 0xRRGGBB, rows top down.
        std::vector<std::uint32_t> SnipPixels(const std::filesystem::path& file)
        {
            Multimedia::Bitmap snip;
            if (!snip.LoadFromFile(file))
            {
                ADD_FAILURE() << "cannot load " << file;
                return {};
            }
            return BitmapPixels(snip);
        }

        // The pixels of `area` out of the pixels of `whole`, both rows top down.
        std::vector<std::uint32_t> Cut(const std::vector<std::uint32_t>& whole, const Geometry& wholeArea,
                                       const Geometry& area)
        {
            std::vector<std::uint32_t> pixels;
            for (int y = area.y; y < area.y + area.height; ++y)
            {
                for (int x = area.x; x < area.x + area.width; ++x)
                {
                    pixels.push_back(whole[std::size_t(y - wholeArea.y) * std::size_t(wholeArea.width) +
                                           std::size_t(x - wholeArea.x)]);
                }
            }
            return pixels;
        }
    }

    // The pointer stops on a monitor's last column and row, and a selection with a corner there
    // takes them in: a drag from corner to corner, either way, snips the whole monitor. The
    // screen shows a pattern, so that each snip can be held against what was on it.
    class PallwickWholeMonitorTest : public PallwickRunTest
    {
    protected:
        explicit PallwickWholeMonitorTest(const std::string& screen = "1920x1080x24")
            : PallwickRunTest(PallwickServer(screen))
        {
        }

        // Paints the pattern and starts the program on the monitor `monitor` of the screen,
        // saving into a folder of the test's own. The screen's pixels there are kept.
        void StartOn(const Geometry& monitor)
        {
            m_monitor = monitor;
            PaintDesktop(DistinctPixel);
            m_screenPixels = ScreenPixels(monitor);
            MovePointerTo(monitor.x + monitor.width / 2, monitor.y + monitor.height / 2);
            m_folder = Scratch() + "/snips";
            Start({"-o", m_folder});
            const std::optional<Geometry> overlay = WaitForOverlay();
            ASSERT_TRUE(overlay.has_value());
            ASSERT_EQ(*overlay, (Geometry{monitor.x, monitor.y - 1, monitor.width, monitor.height + 1}));
        }

        // Starts the program on the picture, saved as a PNG, with the pointer on (x, y) of the
        // screen's only monitor.
        void StartWith(const Multimedia::Bitmap& picture, int x, int y)
        {
            const std::string file = Scratch() + "/picture.png";
            ASSERT_TRUE(picture.SaveAsPng(file));
            m_monitor = {0, 0, 1920, 1080};
            MovePointerTo(x, y);
            m_folder = Scratch() + "/snips";
            Start({"-f", file, "-o", m_folder});
            ASSERT_TRUE(WaitForOverlay().has_value());
        }

        // Puts the pointer on (x, y) of the screen with a last relative move of one pixel, which
        // the program follows as it follows the mouse, and waits until it did.
        void PointerTo(int x, int y)
        {
            const auto [fromX, fromY] = NextTo(x, y);
            MovePointerTo(fromX, fromY);
            MoveBy(x - fromX, y - fromY);
        }

        // The same during a selection, without the wait: a selection over the whole monitor
        // covers the guide lines with its outline. The program handles the move before the
        // release that follows it.
        void DragTo(int x, int y)
        {
            const auto [fromX, fromY] = NextTo(x, y);
            MovePointerTo(fromX, fromY);
            Move(x - fromX, y - fromY);
        }

        // A point of the monitor beside (x, y).
        std::pair<int, int> NextTo(int x, int y) const
        {
            return {x > m_monitor.x ? x - 1 : x + 1, y > m_monitor.y ? y - 1 : y + 1};
        }

        // Waits until `count` snips have been saved in all.
        void WaitForSnips(std::size_t count)
        {
            EXPECT_TRUE(Eventually([&] { return FilesWithExtension(m_folder, ".json").size() >= count; }))
                << "snip " << count << " was not saved";
        }

        // Presses and releases the key; when it moves the pointer, waits until the pointer is
        // at (x, y). The program's own move reaches it before any later input.
        void Tap(KeySym symbol, int x, int y)
        {
            const std::pair<int, int> before = Pointer();
            Key(symbol, true);
            Key(symbol, false);
            if (before != std::pair<int, int>{x, y})
            {
                EXPECT_TRUE(Eventually([&] { return Pointer() == std::pair<int, int>{x, y}; }))
                    << "the key did not move the pointer to " << x << ", " << y;
            }
        }

        // Ends the run with Escape; the snips saved, sorted by their size, largest first.
        std::vector<std::vector<std::uint32_t>> Finish()
        {
            TapEscape();
            const ChildResult& result = Program().Finish();
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(LastJsonDocument(result.out), s_success);
            std::vector<std::vector<std::uint32_t>> snips;
            for (const std::filesystem::path& file : FilesWithExtension(m_folder, ".png"))
            {
                snips.push_back(SnipPixels(file));
            }
            std::sort(snips.begin(), snips.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
            return snips;
        }

        // A drag from the monitor's top-left corner to its bottom-right one, and back.
        void DragCornerToCorner()
        {
            const int right = m_monitor.x + m_monitor.width - 1;
            const int bottom = m_monitor.y + m_monitor.height - 1;
            PointerTo(m_monitor.x, m_monitor.y);
            Button(1, true);
            DragTo(right, bottom);
            Button(1, false);
            WaitForSnips(1);
            Button(1, true);
            DragTo(m_monitor.x, m_monitor.y);
            Button(1, false);
            WaitForSnips(2);
        }

        Geometry m_monitor;
        std::vector<std::uint32_t> m_screenPixels;
        std::string m_folder;
    };

    TEST_F(PallwickWholeMonitorTest, CornerToCornerDragsAndKeysReachTheLastColumnAndRow)
    {
        StartOn({0, 0, 1920, 1080});
        DragCornerToCorner();

        // Space held, from four pixels before the corner to it and back with the keys: they stop
        // on the last column and row, and the selection takes them in.
        PointerTo(1916, 1076);
        Key(XK_space, true);
        for (int x = 1917; x <= 1921; ++x)
        {
            Tap(XK_d, std::min(x, 1919), 1076);
        }
        for (int y = 1077; y <= 1081; ++y)
        {
            Tap(XK_Down, 1919, std::min(y, 1079));
        }
        Key(XK_space, false);
        WaitForSnips(3);
        Key(XK_space, true);
        for (int x = 1918; x >= 1916; --x)
        {
            Tap(XK_Left, x, 1079);
        }
        for (int y = 1078; y >= 1076; --y)
        {
            Tap(XK_w, 1916, y);
        }
        Key(XK_space, false);

        const std::vector<std::vector<std::uint32_t>> snips = Finish();
        ASSERT_EQ(snips.size(), 4u);
        EXPECT_TRUE(snips[0] == m_screenPixels) << "the first snip holds " << snips[0].size() << " pixels";
        EXPECT_TRUE(snips[1] == m_screenPixels) << "the second snip holds " << snips[1].size() << " pixels";
        const std::vector<std::uint32_t> corner = Cut(m_screenPixels, m_monitor, {1916, 1076, 4, 4});
        EXPECT_EQ(snips[2], corner);
        EXPECT_EQ(snips[3], corner);
    }

    // The right-hand monitor of two side by side: its first column lies beside the other
    // monitor, its last one at the screen's edge.
    class PallwickSecondMonitorTest : public PallwickWholeMonitorTest
    {
    protected:
        PallwickSecondMonitorTest() : PallwickWholeMonitorTest("3840x1080x24") {}
    };

    TEST_F(PallwickSecondMonitorTest, CornerToCornerDragsSnipTheWholeMonitor)
    {
        Server().SetTwoMonitors();
        StartOn({1920, 0, 1920, 1080});
        DragCornerToCorner();

        const std::vector<std::vector<std::uint32_t>> snips = Finish();
        ASSERT_EQ(snips.size(), 2u);
        EXPECT_TRUE(snips[0] == m_screenPixels) << "the first snip holds " << snips[0].size() << " pixels";
        EXPECT_TRUE(snips[1] == m_screenPixels) << "the second snip holds " << snips[1].size() << " pixels";
    }

    // A loaded picture whose last pixels are hard to reach: one larger than the monitor, shown
    // at half or a quarter of its size, where that size is not whole, so that the shown picture
    // ends inside a display pixel or past the display; or one shown on a single row or column,
    // or less. `left` and `top` are the first display column and row that show it.
    struct LoadedPictureCase
    {
        const char* name;
        std::uint16_t width;
        std::uint16_t height;
        int left;
        int top;
    };

    void PrintTo(const LoadedPictureCase& value, std::ostream* stream)
    {
        *stream << value.name;
    }

    class PallwickLoadedPictureTest : public PallwickWholeMonitorTest,
                                      public ::testing::WithParamInterface<LoadedPictureCase>
    {
    protected:
        // Puts the pointer on the monitor's top-left corner as PointerTo does, and waits until
        // the guide lines show the program's own position there, held to the shown picture.
        void PointerToTopLeft()
        {
            const LoadedPictureCase& picture = GetParam();
            const auto [fromX, fromY] = NextTo(0, 0);
            MovePointerTo(fromX, fromY);
            Move(-fromX, -fromY);
            EXPECT_TRUE(Eventually([&] { return GuidesShownAt(picture.left, picture.top); }))
                << "the guide lines did not reach " << picture.left << ", " << picture.top;
        }
    };

    // A drag from one corner of the monitor to the other, either way, stops on the last column
    // and row that show the picture and snips all of it, pixel for pixel. The outline of a
    // selection that reaches the display's edges covers the guide lines: the drags wait for
    // nothing but the snips, as the program handles each move before the release after it.
    TEST_P(PallwickLoadedPictureTest, CornerToCornerDragsSnipTheWholePicture)
    {
        const LoadedPictureCase& picture = GetParam();
        const Multimedia::Bitmap bitmap = MakeOpaqueBitmap(picture.width, picture.height);
        ASSERT_NO_FATAL_FAILURE(StartWith(bitmap, 960, 540));

        PointerToTopLeft();
        Button(1, true);
        DragTo(1919, 1079);
        Button(1, false);
        WaitForSnips(1);
        Button(1, true);
        DragTo(0, 0);
        Button(1, false);
        WaitForSnips(2);

        const std::vector<std::vector<std::uint32_t>> snips = Finish();
        ASSERT_EQ(snips.size(), 2u);
        const std::vector<std::uint32_t> pixels = BitmapPixels(bitmap);
        EXPECT_TRUE(snips[0] == pixels) << "the first snip holds " << snips[0].size() << " pixels";
        EXPECT_TRUE(snips[1] == pixels) << "the second snip holds " << snips[1].size() << " pixels";
    }

    const LoadedPictureCase s_loadedPictures[] = {
        // 961.5 x 541.5 from (480, 270): the last column and row show on display column 1441
        // and row 811, beyond the centre plus half the shown size.
        {"HalfSize", 1923, 1083, 480, 270},
        // 961.75 x 135.25 from (480, 473): only column 1441 and row 608 show the last seven
        // columns and five rows.
        {"QuarterSize", 3847, 541, 480, 473},
        // 1919.5 x 500 from (1, 290): the last column lies half past the display.
        {"HalfSizePastTheDisplay", 3839, 1000, 1, 290},
        // Shown on one row at 910..1010, on one column at 960 x 40..1040 (a quarter of 4001
        // rows), and on three quarters of row 540 at 210..1710.
        {"OneRow", 101, 1, 910, 540},
        {"OneColumnAtAQuarter", 3, 4001, 960, 40},
        {"ThreeRowsAtAQuarter", 6001, 3, 210, 540},
    };

    INSTANTIATE_TEST_SUITE_P(, PallwickLoadedPictureTest, ::testing::ValuesIn(s_loadedPictures),
                             [](const auto& info) { return std::string(info.param.name); });

    // Space held, the keys cross a picture shown on one row from its first pixel to the pixel
    // beyond its last one, and back: each selection snips it whole.
    TEST_F(PallwickWholeMonitorTest, KeysSelectAPictureShownOnOneRow)
    {
        const Multimedia::Bitmap bitmap = MakeOpaqueBitmap(2, 1);
        ASSERT_NO_FATAL_FAILURE(StartWith(bitmap, 959, 540));
        ASSERT_TRUE(WaitForGuidesAtPointer());

        // Shown at 959..960 x 540.
        Key(XK_space, true);
        Tap(XK_Down, 959, 541);
        Tap(XK_d, 960, 541);
        Tap(XK_Right, 961, 541);
        Key(XK_space, false);
        WaitForSnips(1);
        Key(XK_space, true);
        Tap(XK_w, 961, 540);
        Tap(XK_a, 960, 540);
        Tap(XK_Left, 959, 540);
        Key(XK_space, false);
        WaitForSnips(2);

        const std::vector<std::vector<std::uint32_t>> snips = Finish();
        ASSERT_EQ(snips.size(), 2u);
        const std::vector<std::uint32_t> pixels = BitmapPixels(bitmap);
        EXPECT_EQ(snips[0], pixels);
        EXPECT_EQ(snips[1], pixels);
    }
}
