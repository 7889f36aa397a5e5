/*
 * Runs DisplayCache against a real X server started for each test through the DisplaySystemTest
 * base. A test shapes the monitors with xrandr or Xlib, places the pointer, then calls Initialize
 * and checks the DisplayInfo records and the active, primary and default ids. It then drives
 * refreshes, virtual displays, callbacks and log output from there. The order Start, layout,
 * pointer, Initialize matters, because the cache reads the layout when it is built.
 * ScopedEnumerationHook makes enumeration fail on demand so that the retry loop in Refresh can be
 * tested without changing the server.
 */
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Device/Display/DisplayEnumerationHook.hpp"
#include "System/Log/ContextRegistry.hpp"
#include "System/Log/Logger.hpp"
#include "System/Log/StreamID.hpp"
#include "System/Processes/ProcessWindow.hpp"

#include "Support/ApplicationDisplay.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/TestApplication.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace Orvia::System::Device::Display
{
    namespace
    {
        // Built before any test runs and kept until the program ends, so one instance serves every
        // test in this file.
        Tests::TestApplication s_application;

        // The values ExpectDisplays compares with one DisplayInfo. parentId and monitorIndex are
        // absent because monitors are expected to have no parent and an index equal to their place
        // in the list.
        struct Expected
        {
            std::string name;
            DisplayID id;
            int x;
            int y;
            int width;
            int height;
            // The pixel size divided by the scale. For example, 1920 / (96/93) is 1860, and 1920 /
            // 0.5 is 3840.
            int logicalWidth;
            int logicalHeight;
            // Compared, within 1e-9, with both scaleX and scaleY, so a test can only describe
            // square scaling.
            double scale;
            bool primary;
        };

        // Each test gets its own server, laid out before the display cache enumerates it.
        class DisplayCacheTest : public Tests::DisplaySystemTest
        {
        protected:
            // Coordinates are absolute on the root window. XSync makes the server apply the warp
            // before the cache asks where the pointer is.
            void MovePointer(int x, int y)
            {
                XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
                XSync(m_display, False);
            }

            static void ExpectDisplays(const DisplayCache& cache, const std::vector<Expected>& expected)
            {
                // ASSERT ends the helper on a count mismatch, so the loop never asks
                // GetDisplayInfo for an index it lacks, which would assert.
                ASSERT_EQ(cache.GetDisplayInfoCount(), expected.size());
                for (std::size_t i = 0; i < expected.size(); ++i)
                {
                    const DisplayInfo& info = cache.GetDisplayInfo(i);
                    const Expected& e = expected[i];
                    // Labels every failure below with the monitor's name, because several monitors
                    // are checked in one call.
                    SCOPED_TRACE(e.name);
                    EXPECT_EQ(info.name, e.name);
                    EXPECT_EQ(info.id, e.id);
                    EXPECT_EQ(info.parentId, NoDisplayID);
                    EXPECT_EQ(info.monitorIndex, static_cast<int>(i));
                    EXPECT_EQ(info.x, e.x);
                    EXPECT_EQ(info.y, e.y);
                    EXPECT_EQ(info.width, e.width);
                    EXPECT_EQ(info.height, e.height);
                    EXPECT_EQ(info.logicalWidth, e.logicalWidth);
                    EXPECT_EQ(info.logicalHeight, e.logicalHeight);
                    // A near comparison, because ratios such as 96/93 have no exact double.
                    EXPECT_NEAR(info.scaleX, e.scale, 1e-9);
                    EXPECT_NEAR(info.scaleY, e.scale, 1e-9);
                    EXPECT_EQ(info.primary, e.primary);
                }
            }
        };

        // A 3840x1080 screen at depth 24 with no extra server arguments, wide enough for two
        // 1920-pixel monitors side by side.
        constexpr Tests::XServerOptions s_wide{"3840x1080x24", {}};
    }

    // One monitor set with xrandr on the default 1920x1080 screen, the pointer on it: the sizes
    // and the scale come from its physical size and the desktop DPI.
    struct OneMonitorCase
    {
        const char* name;
        // xrandr --setmonitor geometry: width/millimetres x height/millimetres + x + y. A
        // millimetre size of 0 gives no physical size.
        const char* geometry;
        int dpi; // Xft.dpi, or 0 for none
        Expected expected;
    };

    class DisplayCacheOneMonitorTest
        : public DisplayCacheTest
        , public ::testing::WithParamInterface<OneMonitorCase>
    {
    };

    TEST_P(DisplayCacheOneMonitorTest, IsTheActiveDisplay)
    {
        const OneMonitorCase& c = GetParam();
        Start();
        // The monitor takes the expected name and is bound to the output called "screen". It is
        // not marked primary, which is why GetPrimaryDisplay is expected to give none.
        m_server->RunClient({"xrandr", "--setmonitor", c.expected.name, c.geometry, "screen"});
        if (c.dpi != 0)
        {
            m_server->SetDpi(c.dpi);
            // A client reads the resources when it connects.
            XCloseDisplay(m_display);
            m_display = XOpenDisplay(m_server->GetDisplayName().c_str());
        }
        // The point 10,10 lies inside the only monitor, so that monitor is expected to be active.
        MovePointer(10, 10);
        const DisplayCache& cache = Initialize();
        ExpectDisplays(cache, {c.expected});
        EXPECT_EQ(cache.GetActiveDisplay(), 1);
        EXPECT_EQ(cache.GetPrimaryDisplay(), NoDisplayID);
        // No primary exists, yet the default is still the first display.
        EXPECT_EQ(cache.GetDefaultDisplay(), 1);
        EXPECT_EQ(cache.GetVirtualDesktopRect(), (Math::Rectangle{0, 0, 1920, 1080}));
    }

    // Logical sizes are the pixel sizes divided by the scale. With 96/93, 1080 * 93 / 96 is
    // 1046.25, which the test expects as 1047. A monitor without physical size keeps scale 1 and
    // its pixel size.
    INSTANTIATE_TEST_SUITE_P(
        Sizes, DisplayCacheOneMonitorTest,
        ::testing::Values(
            // 1920x1080 on 527x296 mm: 93 DPI both ways, a scale of 96/93.
            OneMonitorCase{"OfKnownSize", "1920/527x1080/296+0+0", 0,
                           {"ONE", 1, 0, 0, 1920, 1080, 1860, 1047, 96.0 / 93.0, false}},
            // 192 DPI physical under a desktop of 144: scale 0.75.
            OneMonitorCase{"ScaleFollowsXftDpi", "1920/254x1080/143+0+0", 144,
                           {"ONE", 1, 0, 0, 1920, 1080, 2560, 1440, 0.75, false}},
            OneMonitorCase{"WithoutPhysicalSizeHasScaleOne", "1920/0x1080/0+0+0", 0,
                           {"FLAT", 1, 0, 0, 1920, 1080, 1920, 1080, 1.0, false}}),
        [](const ::testing::TestParamInfo<OneMonitorCase>& info) { return std::string(info.param.name); });

    TEST_F(DisplayCacheTest, TwoMonitorsSideBySideWithAPrimary)
    {
        Start(s_wide);
        // The expectations below show the layout: LEFT at 0,0 marked primary and RIGHT at 1920,0,
        // each 1920x1080.
        m_server->SetTwoMonitors();
        // x 2500 lies in RIGHT's span of 1920 to 3839, so RIGHT, id 2, is expected to be active
        // while LEFT stays primary.
        MovePointer(2500, 500);
        const DisplayCache& cache = Initialize();
        // 1920 px on 254 mm is 192 DPI: scale 0.5, logical size doubled.
        ExpectDisplays(cache, {{"LEFT", 1, 0, 0, 1920, 1080, 3840, 2160, 0.5, true},
                               {"RIGHT", 2, 1920, 0, 1920, 1080, 3840, 2160, 0.5, false}});
        EXPECT_EQ(cache.GetActiveDisplay(), 2);
        EXPECT_EQ(cache.GetPrimaryDisplay(), 1);
        // The desktop rectangle is the union of both monitors, 3840 wide.
        EXPECT_EQ(cache.GetVirtualDesktopRect(), (Math::Rectangle{0, 0, 3840, 1080}));
    }

    // Two monitors side by side: the seam belongs to both, and the first in the list wins.
    // Edges are inside.
    struct PointerCase
    {
        const char* name;
        int x;
        int y;
        // The id expected from GetActiveDisplay, or NoDisplayID.
        DisplayID active;
    };

    class DisplayCacheActiveDisplayTest
        : public DisplayCacheTest
        , public ::testing::WithParamInterface<PointerCase>
    {
    };

    TEST_P(DisplayCacheActiveDisplayTest, IsTheFirstUnderThePointer)
    {
        const PointerCase& c = GetParam();
        Start(s_wide);
        m_server->SetTwoMonitors();
        MovePointer(c.x, c.y);
        EXPECT_EQ(Initialize().GetActiveDisplay(), c.active);
    }

    // 1920 is LEFT's right edge and RIGHT's left edge, so it goes to id 1. 1921 lies only in
    // RIGHT. 3839,1079 is RIGHT's last pixel and 0,0 is LEFT's first.
    INSTANTIATE_TEST_SUITE_P(
        Pointer, DisplayCacheActiveDisplayTest,
        ::testing::Values(PointerCase{"OnTheSeam", 1920, 500, 1}, PointerCase{"RightOfTheSeam", 1921, 500, 2},
                          PointerCase{"BottomRightCorner", 3839, 1079, 2}, PointerCase{"TopLeftCorner", 0, 0, 1}),
        [](const ::testing::TestParamInfo<PointerCase>& info) { return std::string(info.param.name); });

    TEST_F(DisplayCacheTest, NoActiveDisplayOutsideEveryMonitor)
    {
        Start(s_wide);
        // An 800x600 monitor in the corner of a 3840x1080 screen leaves most of the screen outside
        // every monitor.
        m_server->RunClient({"xrandr", "--setmonitor", "SMALL", "800/211x600/159+0+0", "screen"});
        MovePointer(2000, 900);
        const DisplayCache& cache = Initialize();
        // The pointer at 2000,900 is past both 800 and 600, so nothing is active.
        // GetDefaultDisplay still gives the first display.
        EXPECT_EQ(cache.GetActiveDisplay(), NoDisplayID);
        EXPECT_EQ(cache.GetDefaultDisplay(), 1);
    }

    TEST_F(DisplayCacheTest, RefreshRateAsTheServerReportsIt)
    {
        Start(s_wide);
        DisplayCache& cache = Initialize();
        // The std::size_t argument picks the by-index overload, which returns a reference. The
        // screen's first mode is expected to report a rate of 0.
        EXPECT_EQ(cache.GetDisplayInfo(std::size_t{0}).refreshRate, 0);
        // The modeline's 270 MHz clock over a 4000 by 1125 total gives 270,000,000 / 4,500,000 =
        // 60 Hz, the rate checked after the refresh.
        m_server->RunClient({"xrandr", "--newmode", "3840x1080_60", "270.00", "3840", "3888", "3920", "4000", "1080",
                             "1083", "1088", "1125", "+hsync", "-vsync"});
        m_server->RunClient({"xrandr", "--addmode", "screen", "3840x1080_60"});
        m_server->RunClient({"xrandr", "--output", "screen", "--mode", "3840x1080_60"});
        // The cache does not follow the server on its own; only this Refresh makes it re-read the
        // new mode.
        ASSERT_TRUE(cache.Refresh(RefreshType::DisplayChanged));
        EXPECT_EQ(cache.GetDisplayInfo(std::size_t{0}).refreshRate, 60);
    }

    // Without RandR the server shows one screen and no monitors: that screen is the display.
    // At 192 DPI the server gives 1920 pixels 254 mm, so the scale shows the sizes in use.
    TEST_F(DisplayCacheTest, WithoutRandrTheWholeScreenIsTheDisplay)
    {
        // The server arguments turn off the RANDR extension and fix the DPI. The asserts below
        // confirm both before the cache is built.
        Start({"1920x1080x24", {"-extension", "RANDR", "-dpi", "192"}});
        int opcode = 0;
        int eventBase = 0;
        int errorBase = 0;
        ASSERT_EQ(XQueryExtension(m_display, RANDR_NAME, &opcode, &eventBase, &errorBase), False);
        ASSERT_EQ(DisplayWidthMM(m_display, DefaultScreen(m_display)), 254);
        ASSERT_EQ(DisplayHeightMM(m_display, DefaultScreen(m_display)), 143);
        MovePointer(1500, 900);
        const DisplayCache& cache = Initialize();
        // The only record has an empty name and is marked primary, with 1920 / 0.5 = 3840 as its
        // logical width.
        ExpectDisplays(cache, {{"", 1, 0, 0, 1920, 1080, 3840, 2160, 0.5, true}});
        // A DisplayID argument picks the by-id overload, which returns a pointer.
        EXPECT_EQ(cache.GetDisplayInfo(DisplayID{1})->refreshRate, 60);
        EXPECT_EQ(cache.GetActiveDisplay(), 1);
        EXPECT_EQ(cache.GetPrimaryDisplay(), 1);
        EXPECT_EQ(cache.GetVirtualDesktopRect(), (Math::Rectangle{0, 0, 1920, 1080}));
    }

    TEST_F(DisplayCacheTest, RefreshKeepsTheActiveDisplayByName)
    {
        Start(s_wide);
        m_server->SetTwoMonitors();
        MovePointer(2500, 500);
        DisplayCache& cache = Initialize();
        ASSERT_EQ(cache.GetActiveDisplay(), 2);
        std::vector<DisplayID> changes;
        int refreshed = 0;
        // `this` is only the owner key under which the callback is stored.
        cache.AddOnActiveDisplayChangedCallback(this, [&](DisplayID id) { changes.push_back(id); });
        cache.AddOnRefreshedCallback(this, [&] { ++refreshed; });

        // Without LEFT the server lists RIGHT first, then its automatic monitor of the output.
        m_server->RunClient({"xrandr", "--delmonitor", "LEFT"});
        // Ids follow list position. RIGHT moves from id 2 to id 1, and the active display follows
        // it by name: one change to 1 and one refreshed notice.
        EXPECT_TRUE(cache.Refresh(RefreshType::DisplayRemoved));
        EXPECT_EQ(cache.GetDisplayInfoCount(), 2u);
        EXPECT_EQ(cache.GetActiveDisplay(), 1);
        EXPECT_EQ(cache.GetDisplayInfo(DisplayID{1})->name, "RIGHT");
        EXPECT_EQ(changes, std::vector<DisplayID>{1});
        EXPECT_EQ(refreshed, 1);
    }

    TEST_F(DisplayCacheTest, RefreshMovesToThePrimaryWhenTheActiveMonitorIsGone)
    {
        Start(s_wide);
        m_server->SetTwoMonitors();
        MovePointer(2500, 500);
        DisplayCache& cache = Initialize();
        // The active monitor is deleted, so the active display is expected to fall back to the
        // primary, LEFT, id 1.
        m_server->RunClient({"xrandr", "--delmonitor", "RIGHT"});
        EXPECT_TRUE(cache.Refresh(RefreshType::DisplayRemoved));
        EXPECT_EQ(cache.GetActiveDisplay(), 1);
        EXPECT_EQ(cache.GetPrimaryDisplay(), 1);
    }

    TEST_F(DisplayCacheTest, RefreshRetriesUntilMonitorsAppear)
    {
        Start();
        DisplayCache& cache = Initialize();
        int attempts = 0;
        // The hook refuses the first six enumerations and allows the seventh, with 1 ms between
        // attempts. Refresh therefore succeeds on attempt 7 and notifies once.
        const Tests::ScopedEnumerationHook hook([&] { return ++attempts > 6; }, 1.0);
        int refreshed = 0;
        cache.AddOnRefreshedCallback(this, [&] { ++refreshed; });
        EXPECT_TRUE(cache.Refresh(RefreshType::DisplayChanged));
        EXPECT_EQ(attempts, 7);
        // The default screen's single monitor is enumerated again.
        EXPECT_EQ(cache.GetDisplayInfoCount(), 1u);
        EXPECT_EQ(refreshed, 1);
    }

    TEST_F(DisplayCacheTest, RefreshGivesUpWithoutMonitors)
    {
        Start();
        DisplayCache& cache = Initialize();
        int attempts = 0;
        // The count starts at 0 and only grows, so the hook never allows an enumeration and every
        // attempt fails. The delay of 0 keeps the test fast.
        const Tests::ScopedEnumerationHook hook([&] { return ++attempts < 0; }, 0.0);
        std::vector<DisplayID> changes;
        int refreshed = 0;
        cache.AddOnActiveDisplayChangedCallback(this, [&](DisplayID id) { changes.push_back(id); });
        cache.AddOnRefreshedCallback(this, [&] { ++refreshed; });
        // After s_refreshAttempts failures, Refresh returns false and leaves the cache empty. The
        // active display changes once to NoDisplayID, and the refreshed callbacks still run once.
        EXPECT_FALSE(cache.Refresh(RefreshType::DisplayRemoved));
        EXPECT_EQ(attempts, DisplayCache::s_refreshAttempts);
        EXPECT_EQ(cache.GetDisplayInfoCount(), 0u);
        EXPECT_EQ(cache.GetActiveDisplay(), NoDisplayID);
        EXPECT_EQ(changes, std::vector<DisplayID>{NoDisplayID});
        EXPECT_EQ(refreshed, 1);
    }

    TEST_F(DisplayCacheTest, VirtualDisplayTakesTheMonitorWithTheLargerOverlap)
    {
        Start(s_wide);
        m_server->SetTwoMonitors();
        DisplayCache& cache = Initialize();
        // The rectangle is left, top, right, bottom: 1800 to 2200. It overlaps LEFT by 120 pixels
        // (1800 to 1920) and RIGHT by 280 (1920 to 2200), so RIGHT becomes the parent.
        const DisplayID id = cache.AddVirtualDisplay(Math::Rectangle{1800, 100, 2200, 300});
        // Virtual displays take ids after the two monitors.
        ASSERT_EQ(id, 3);
        const DisplayInfo& info = *cache.GetDisplayInfo(id);
        EXPECT_EQ(info.name, "RIGHT");
        EXPECT_EQ(info.parentId, 2);
        // The record is the overlap with the parent in the parent's coordinates: x 1920 - 1920 =
        // 0, width 280, height 300 - 100 = 200.
        EXPECT_EQ(info.x, 0);
        EXPECT_EQ(info.y, 100);
        EXPECT_EQ(info.width, 280);
        EXPECT_EQ(info.height, 200);
        EXPECT_EQ(info.scaleX, 1.0);
        ASSERT_NE(cache.GetVirtualDisplayInfo(id), nullptr);
        // A display made from a rectangle has no window.
        EXPECT_EQ(cache.GetVirtualDisplayInfo(id)->window, 0u);
        // The desktop is not widened by a virtual display.
        EXPECT_EQ(cache.GetVirtualDesktopRect(), (Math::Rectangle{0, 0, 3840, 1080}));

        // A rectangle right of the 3840-pixel screen overlaps no monitor and is refused.
        EXPECT_EQ(cache.AddVirtualDisplay(Math::Rectangle{5000, 0, 5100, 100}), NoDisplayID);
        // A virtual display made from a rectangle is gone after a refresh.
        cache.Refresh(RefreshType::DisplayChanged);
        EXPECT_EQ(cache.GetDisplayInfoCount(), 2u);
    }

    TEST_F(DisplayCacheTest, VirtualDisplayOfAWindowSurvivesARefresh)
    {
        Start();
        // The window at 100,50, sized 300x200, becomes the virtual display's position and size
        // below.
        const Window window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 100, 50, 300, 200, 0, 0, 0);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        DisplayCache& cache = Initialize();

        // Id 2 follows the single monitor.
        const DisplayID id = cache.AddVirtualDisplay(Processes::ProcessWindow(window));
        ASSERT_EQ(id, 2);
        EXPECT_EQ(cache.GetDisplayInfo(id)->x, 100);
        EXPECT_EQ(cache.GetDisplayInfo(id)->width, 300);
        // A null window is refused.
        EXPECT_EQ(cache.AddVirtualDisplay(Processes::ProcessWindow(0)), NoDisplayID);

        cache.SetActiveDisplay(id);
        // Removing NoDisplayID removes nothing and leaves the active virtual display in place.
        cache.RemoveVirtualDisplayInfo(NoDisplayID);
        EXPECT_EQ(cache.GetActiveDisplay(), id);
        // Unlike a rectangle-based display, a display tied to a window keeps its id and window
        // across the refresh.
        cache.Refresh(RefreshType::DisplayChanged);
        EXPECT_EQ(cache.GetDisplayInfoCount(), 2u);
        ASSERT_NE(cache.GetVirtualDisplayInfo(2), nullptr);
        EXPECT_EQ(cache.GetVirtualDisplayInfo(2)->window, window);

        cache.RemoveVirtualDisplayInfo(2);
        EXPECT_EQ(cache.GetDisplayInfoCount(), 1u);
        EXPECT_EQ(cache.GetVirtualDisplayInfo(2), nullptr);
    }

    TEST_F(DisplayCacheTest, QueriesByIdAndPoint)
    {
        Start(s_wide);
        m_server->SetTwoMonitors();
        DisplayCache& cache = Initialize();
        // A 100x100 rectangle in LEFT's corner, id 3.
        const DisplayID small = cache.AddVirtualDisplay(Math::Rectangle{0, 0, 100, 100});
        // NoDisplayID counts as available while 0 does not, so the two are different values. Ids
        // past the last record are unavailable.
        EXPECT_TRUE(cache.IsDisplayAvailable(NoDisplayID));
        EXPECT_TRUE(cache.IsDisplayAvailable(small));
        EXPECT_FALSE(cache.IsDisplayAvailable(0));
        EXPECT_FALSE(cache.IsDisplayAvailable(small + 1));
        EXPECT_EQ(cache.GetDisplayInfo(DisplayID{0}), nullptr);
        // The smaller of two records wins; on the seam the earlier one.
        EXPECT_EQ(cache.GetDisplay(50, 50), small);
        EXPECT_EQ(cache.GetDisplay(1920, 500), 1);
        EXPECT_EQ(cache.GetDisplay(3000, 500), 2);
        // x 5000 is beyond the 3840-pixel desktop.
        EXPECT_EQ(cache.GetDisplay(5000, 500), NoDisplayID);
    }

    TEST_F(DisplayCacheTest, CallbacksOnePerOwnerAndCalledFromACopy)
    {
        Start();
        DisplayCache& cache = Initialize();
        std::vector<std::string> calls;
        // Only the addresses of these ints are used, as distinct owner keys.
        int owners[3];
        cache.AddOnActiveDisplayChangedCallback(&owners[0], [&](DisplayID) { calls.push_back("first"); });
        // Same owner again: the "first" callback is replaced, not joined.
        cache.AddOnActiveDisplayChangedCallback(&owners[0], [&](DisplayID) { calls.push_back("replaced"); });
        cache.AddOnActiveDisplayChangedCallback(&owners[1], [&](DisplayID) {
            calls.push_back("self-removing");
            cache.RemoveOnActiveDisplayChangedCallback(&owners[1]);
            cache.RemoveOnActiveDisplayChangedCallback(&owners[2]);
        });
        cache.AddOnActiveDisplayChangedCallback(&owners[2], [&](DisplayID) { calls.push_back("last"); });
        // Removing an owner that was never registered is harmless.
        cache.RemoveOnActiveDisplayChangedCallback(&calls);

        // The first call changes the active display and notifies. The self-removing callback drops
        // owners[2], but "last" still runs because the callbacks are called from a copy. The
        // identical second call changes nothing, so nobody is notified.
        cache.SetActiveDisplay(NoDisplayID);
        cache.SetActiveDisplay(NoDisplayID);
        EXPECT_EQ(calls, (std::vector<std::string>{"replaced", "self-removing", "last"}));
        // Only owners[0] is left, so exactly one more entry is added.
        cache.SetActiveDisplay(1);
        EXPECT_EQ(calls.back(), "replaced");
        EXPECT_EQ(calls.size(), 4u);
    }

    TEST_F(DisplayCacheTest, LogsEachDisplay)
    {
        Start(s_wide);
        m_server->SetTwoMonitors();
        MovePointer(100, 100);
        // Output is captured before Initialize so that the enumeration's log lines are caught.
        Tests::CapturedOutput captured;
        DisplayCache& cache = Initialize();
        // Logged in RIGHT's coordinates: 1920 - 1920 = 0 and 10, sized 2020 - 1920 = 100 by 60 -
        // 10 = 50.
        cache.AddVirtualDisplay(Math::Rectangle{1920, 10, 2020, 60});
        const std::string out = captured.Take();
        EXPECT_NE(out.find("DisplayCache] Display #1 (0,0 1920x1080) primary active.\n"), std::string::npos) << out;
        EXPECT_NE(out.find("DisplayCache] Display #2 (1920,0 1920x1080).\n"), std::string::npos) << out;
        EXPECT_NE(out.find("DisplayCache] Display #3 (0,10 100x50) virtual\n"), std::string::npos) << out;
    }

    TEST_F(DisplayCacheTest, RefreshWarnsAtEveryTenthFailedAttempt)
    {
        Start();
        DisplayCache& cache = Initialize();
        int attempts = 0;
        // Nineteen refusals, then success on attempt 20. Only attempt 10 reaches a tenth-failure
        // warning; 19 does not.
        const Tests::ScopedEnumerationHook hook([&] { return ++attempts > 19; }, 0.0);
        Tests::CapturedOutput captured;
        EXPECT_TRUE(cache.Refresh(RefreshType::DisplayAdded));
        std::string out = captured.Take();
        EXPECT_NE(out.find("] Info: Display cache refresh reason: DisplayAdded\n"), std::string::npos) << out;
        EXPECT_NE(out.find("] Warning: Failed to find displays, retry 10 / 100\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("retry 19 / 100"), std::string::npos) << out;
        EXPECT_EQ(out.find("No display found"), std::string::npos) << out;

        // Starting from -1000, the count stays below 1 for all 100 attempts. That gives warnings
        // at 10, 20 and so on up to 100, ten in all, and then the no-display warning.
        attempts = -1000;
        Tests::CapturedOutput capturedAgain;
        EXPECT_FALSE(cache.Refresh(RefreshType::DisplayRemoved));
        out = capturedAgain.Take();
        std::size_t warnings = 0;
        // Each search restarts one character after the last match, so every warning is counted
        // once.
        for (std::size_t at = out.find("Failed to find displays, retry "); at != std::string::npos;
             at = out.find("Failed to find displays, retry ", at + 1))
        {
            ++warnings;
        }
        EXPECT_EQ(warnings, 10u) << out;
        EXPECT_NE(out.find("] Warning: Failed to find displays, retry 100 / 100\n"), std::string::npos) << out;
        EXPECT_NE(out.find("] Warning: No display found, no active display set.\n"), std::string::npos) << out;
    }

    TEST_F(DisplayCacheTest, RefreshAndActiveDisplayChangesAreTracedInTheDisplayCacheStream)
    {
        Start(s_wide);
        m_server->SetTwoMonitors();
        MovePointer(2500, 500);
        DisplayCache& cache = Initialize();
        // The second severity set shows stream severities are shared application state; they are
        // only set here, not restored.
        Runtime::Application& application = Runtime::Application::GetInstance();
        // Debug lines of the display cache's own stream.
        application.m_logSystem->m_streamSeverities = {static_cast<std::uint32_t>(Log::StreamID::DisplayCache),
                                                       0, 0, 0, 0, 0, 0};
        // Every registered log context is updated so that the severities just set take effect.
        Log::ContextRegistry::ForEachContext(
            [](Log::Context& context) { Log::ContextRegistry::UpdateContext(context); });

        m_server->RunClient({"xrandr", "--delmonitor", "RIGHT"});
        Tests::CapturedOutput captured;
        cache.Refresh(RefreshType::DisplayRemoved);
        // Destroying the display system while output is still captured adds the cache's
        // destruction line. `cache` must not be used after this.
        application.m_displaySystem.reset();
        const std::string out = captured.Take();
        std::size_t at = 0;
        for (const char* line : {
                 "DisplayCache] Debug: Refresh start\n",
                 "DisplayCache] Verbose: Called: Refresh\n",
                 "DisplayCache] Info: Display cache refresh reason: DisplayRemoved\n",
                 "DisplayCache] Verbose: SetActiveDisplay from 2 to 1.\n",
                 "DisplayCache] Debug: Refresh end\n",
                 "DisplayCache] Debug: Display cache destroyed.\n",
             })
        {
            // Each search starts at the previous match, so the lines must appear in this order. A
            // missing line leaves `at` unchanged, and the later lines are still checked.
            const std::size_t found = out.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " in order in\n" << out;
            at = found == std::string::npos ? at : found;
        }
    }

    TEST_F(DisplayCacheTest, MovingAVirtualDisplayKeepsItsOtherFieldsAndTellsTheListeners)
    {
        Start(s_wide);
        m_server->SetTwoMonitors();
        DisplayCache& cache = Initialize();
        // Id 3, parented to RIGHT at its left edge.
        const DisplayID id = cache.AddVirtualDisplay(Math::Rectangle{1920, 0, 2320, 300});
        ASSERT_EQ(id, 3);
        int refreshed = 0;
        cache.AddOnRefreshedCallback(this, [&] { ++refreshed; });

        // A region given right to left keeps its left and top and spans the absolute size.
        cache.RefreshVirtualDisplayInfo(id, Math::Rectangle{50, 60, 10, 20});
        const DisplayInfo& info = *cache.GetDisplayInfo(id);
        EXPECT_EQ(info.x, 50);
        EXPECT_EQ(info.y, 60);
        EXPECT_EQ(info.width, 40);
        EXPECT_EQ(info.height, 40);
        EXPECT_EQ(info.logicalWidth, 40);
        EXPECT_EQ(info.logicalHeight, 40);
        EXPECT_EQ(info.name, "RIGHT");
        EXPECT_EQ(info.parentId, 2);
        EXPECT_EQ(info.scaleX, 1.0);
        // Moving the display notifies the refreshed callbacks once, and no record is added.
        EXPECT_EQ(refreshed, 1);
        EXPECT_EQ(cache.GetDisplayInfoCount(), 3u);
    }

    TEST_F(DisplayCacheTest, BadVirtualDisplayRequestsWarnAndChangeNothing)
    {
        Start();
        // Placed at x 3000, beyond the default 1920-pixel screen, so it overlaps no monitor.
        const Window outside = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 3000, 0, 100, 100, 0, 0, 0);
        const Window gone = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
        // Destroyed before use, so the id names no window.
        XDestroyWindow(m_display, gone);
        XSync(m_display, False);
        DisplayCache& cache = Initialize();

        struct Case
        {
            // Wrapped so each bad request can run inside the same capture-and-check loop.
            std::function<DisplayID()> request;
            const char* warning;
        };
        const Case cases[] = {
            {[&] { return cache.AddVirtualDisplay(Math::Rectangle{3000, 0, 3100, 100}); },
             "Failed to add virtual display for parameter 'region'."},
            {[&] { return cache.AddVirtualDisplay(Processes::ProcessWindow(0)); }, "Parameter 'window' is not valid."},
            {[&] { return cache.AddVirtualDisplay(Processes::ProcessWindow(gone)); },
             "Frame of parameter 'window' is not valid."},
            {[&] { return cache.AddVirtualDisplay(Processes::ProcessWindow(outside)); },
             "Failed to add virtual display for parameter 'window'."},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.warning);
            // A fresh capture for each case, so each warning is matched against that request's
            // output alone.
            Tests::CapturedOutput captured;
            EXPECT_EQ(c.request(), NoDisplayID);
            const std::string out = captured.Take();
            EXPECT_NE(out.find(std::string("] Warning: ") + c.warning + "\n"), std::string::npos) << out;
            // No failed request may add a record or leave a virtual display at the next id.
            EXPECT_EQ(cache.GetDisplayInfoCount(), 1u);
            EXPECT_EQ(cache.GetVirtualDisplayInfo(2), nullptr);
        }
    }

    TEST(DisplayCacheDeathTest, OutOfRangeIndexIsAnAssertion)
    {
        // A default-constructed cache has no records until it is initialized.
        DisplayCache cache;
        EXPECT_DEATH(cache.GetDisplayInfo(std::size_t{0}), "Parameter 'index' is out-of-range.");
        // Id 1 would be the first record, but this cache has none.
        EXPECT_DEATH(cache.RefreshVirtualDisplayInfo(1, {}), "Parameter 'displayID' is not referencing a known display.");
        // Id 0 falls before the list, so the one condition covers it.
        EXPECT_DEATH(cache.RefreshVirtualDisplayInfo(0, {}), "Assertion: index < m_displays\\.size\\(\\)\n");
    }
}
