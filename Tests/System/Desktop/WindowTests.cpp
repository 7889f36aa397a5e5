/*
 * Drives the desktop Window against a private X server: creating an unmapped, borderless,
 * override-redirect window on a 32-bit TrueColor visual, mapping and unmapping it, closing and
 * destroying it, its geometry and the sizes it refuses, cursor hiding, click passthrough, raising
 * and focus, and the assertions that end the process on a wrong state change. Most tests call
 * Start first, so the application's connection and a second user connection exist. Xlib buffers
 * requests, so the application's connection is flushed with XSync before the user connection asks
 * the server what it sees. The helpers in the anonymous namespace read what the server or the
 * kernel reports.
 */
#include "System/Desktop/Window.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/WaitFor.hpp"
#include "System/Desktop/XErrorTrap.hpp"

#include "WindowFixture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace Orvia::System::Desktop
{
    namespace
    {
        using State = Window::State;
        using Tests::AssertionPattern;

        // The text of the window's state-change assertion; the death tests match it literally, so
        // it must stay exactly as the window reports it.
        constexpr const char* s_raceMessage = "Window state can't be changed due to an race condition.";

        // A copy of the server's cursor image that outlives XFree and compares by value; the
        // default, 0 by 0 with no pixels, stands for a failed query.
        struct CursorImage
        {
            int width = 0;
            int height = 0;
            std::vector<unsigned long> pixels;
        };

        // Whether the thread `id` of this process waits in the kernel on a lock (a futex).
        bool WaitsOnALock(pid_t id)
        {
            // The first word of this file is the number of the system call the thread is blocked
            // in; a thread that is running reports a word that is not a number, so the read fails.
            std::ifstream file("/proc/self/task/" + std::to_string(id) + "/syscall");
            long number = -1;
            // Both the read and the comparison must succeed; a missing task or a non-numeric first
            // word gives false.
            return file >> number && number == SYS_futex;
        }

        CursorImage CurrentCursor(::Display* display)
        {
            // XFixes reports the cursor the server shows at the pointer, whichever window set it;
            // a null result means the query failed.
            XFixesCursorImage* image = XFixesGetCursorImage(display);
            if (image == nullptr)
            {
                return {};
            }
            // One unsigned long per pixel, row by row, width times height of them.
            CursorImage result{image->width, image->height,
                               std::vector<unsigned long>(image->pixels, image->pixels + image->width * image->height)};
            // The image belongs to Xlib and is freed only after its pixels have been copied.
            XFree(image);
            return result;
        }

        // The root's children from the bottom of the stack to the top.
        std::vector<::Window> StackingOrder(::Display* display)
        {
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            // Because the order is bottom first, back() is the topmost window; if the query fails,
            // count stays 0 and the order is empty.
            XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
            std::vector<::Window> order(children, children + count);
            XFree(children);
            return order;
        }

        ::Window FocusedWindow(::Display* display)
        {
            ::Window focus = 0;
            int revert = 0;
            // The revert mode is an output the call requires; only the focus is used.
            XGetInputFocus(display, &focus, &revert);
            return focus;
        }
    }

    // Adds queries made through the user connection, so they show the server's state as another
    // client sees it.
    class WindowTest : public Tests::WindowTest
    {
    protected:
        // The caller must flush m_handle first, or the application's buffered requests may not
        // have reached the server yet.
        XWindowAttributes Attributes(const Window& window)
        {
            XWindowAttributes attributes{};
            XGetWindowAttributes(User(), XWindow(window), &attributes);
            return attributes;
        }

        // A plain window of another client, mapped; it reports button presses when asked to.
        ::Window CreateOtherWindow(long eventMask)
        {
            // Same place and size as the fixture's windows, so it lies exactly beneath them;
            // border width 0.
            const ::Window other = XCreateSimpleWindow(User(), Root(), s_position.x, s_position.y, s_size.width,
                                                       s_size.height, 0, 0, 0);
            XSelectInput(User(), other, eventMask);
            // Input is selected before mapping, and the sync makes sure the window is mapped
            // before the application creates its own, which then stacks above it.
            XMapWindow(User(), other);
            XSync(User(), False);
            return other;
        }

        // After the application's requests so far.
        void ClickAt(int x, int y)
        {
            // Puts the application's pending requests, such as a passthrough change, on the server
            // before the fake click.
            XSync(m_handle, False);
            // Screen -1 is XTest's current screen; the pointer moves to these root coordinates.
            XTestFakeMotionEvent(User(), -1, x, y, CurrentTime);
            XTestFakeButtonEvent(User(), 1, True, CurrentTime);
            // The release ends the implicit grab the press starts, so the next click is routed
            // afresh.
            XTestFakeButtonEvent(User(), 1, False, CurrentTime);
            // Returns only once the server has processed the fake input and queued its events for
            // the user connection.
            Sync();
        }

        bool ReceivedPress(::Window window)
        {
            XEvent event;
            bool received = false;
            // Drains every queued press for the window without blocking, so a press from an
            // earlier click cannot count for a later check.
            while (XCheckWindowEvent(User(), window, ButtonPressMask, &event))
            {
                received = true;
            }
            return received;
        }
    };

    TEST_F(WindowTest, CreateMakesAnUnmappedBorderlessOverrideRedirectWindowOnA32BitVisual)
    {
        Start();
        const char* name = "Overlay";
        int owner = 0;
        // The owner is any pointer handed back unchanged; position and size differ from the
        // fixture's, so the geometry checks prove they come from these arguments.
        Window window(&owner, name, {120, 80}, {640, 480}, Window::Style{3});
        EXPECT_EQ(window.GetState(), State::Undefined);
        // Before Create there is no native window and the handle is 0.
        EXPECT_EQ(window.GetNativeHandle(), 0u);

        ASSERT_TRUE(window.Create());
        EXPECT_EQ(window.GetState(), State::Created);
        // Without a class name of its own, the window's name serves.
        EXPECT_EQ(window.GetClassName(), name);
        EXPECT_EQ(window.GetOwner(), &owner);
        // The native handle is the address of the NativeWindow that GetNative returns.
        const auto* native = reinterpret_cast<const NativeWindow*>(window.GetNativeHandle());
        ASSERT_EQ(native, window.GetNative());
        EXPECT_EQ(native->display, m_handle);
        EXPECT_EQ(native->root, DefaultRootWindow(m_handle));
        // Flushes the creation so the user connection can see the window.
        XSync(m_handle, False);

        const XWindowAttributes attributes = Attributes(window);
        EXPECT_EQ(attributes.map_state, IsUnmapped);
        EXPECT_TRUE(attributes.override_redirect);
        EXPECT_EQ(attributes.depth, 32);
        EXPECT_EQ(attributes.visual->c_class, TrueColor);
        EXPECT_EQ(attributes.border_width, 0);
        EXPECT_EQ(attributes.x, 120);
        EXPECT_EQ(attributes.y, 80);
        EXPECT_EQ(attributes.width, 640);
        EXPECT_EQ(attributes.height, 480);
        XWindowAttributes own{};
        XGetWindowAttributes(m_handle, XWindow(window), &own);
        // An event mask belongs to one client, so it is read through the application's connection;
        // only Exposure is selected.
        EXPECT_EQ(own.your_event_mask, ExposureMask);

        // The server learns neither the name nor the class.
        char* windowName = nullptr;
        // Both calls return 0 when the window has no such property.
        EXPECT_EQ(XFetchName(User(), XWindow(window), &windowName), 0);
        XClassHint hint{};
        EXPECT_EQ(XGetClassHint(User(), XWindow(window), &hint), 0);
    }

    TEST_F(WindowTest, AClassNameSetBeforeCreateIsKept)
    {
        Start();
        Window window(nullptr, "Overlay", s_position, s_size, Window::Style{3});
        window.SetWindowClassName("OverlayClass");
        // Setting a class name moves the window from Undefined to Initialized.
        EXPECT_EQ(window.GetState(), State::Initialized);
        ASSERT_TRUE(window.Create());
        EXPECT_EQ(window.GetState(), State::Created);
        EXPECT_STREQ(window.GetClassName(), "OverlayClass");
    }

    TEST_F(WindowTest, ShowMapsAndHideUnmaps)
    {
        Start();
        auto window = CreateWindow();
        window->Show();
        EXPECT_EQ(window->GetState(), State::Visible);
        // The state changes at once, the server's mapping only after the flush.
        XSync(m_handle, False);
        EXPECT_EQ(Attributes(*window).map_state, IsViewable);

        window->Hide();
        EXPECT_EQ(window->GetState(), State::Created);
        XSync(m_handle, False);
        EXPECT_EQ(Attributes(*window).map_state, IsUnmapped);
    }

    TEST_F(WindowTest, CloseThenUpdateDestroysTheXWindow)
    {
        Start();
        auto window = CreateWindow();
        window->Show();
        const ::Window id = XWindow(*window);
        // Closing only records the error and moves to Closing; the X window stays until the next
        // Update.
        window->CloseWithError("Lost the renderer.");
        EXPECT_EQ(window->GetState(), State::Closing);
        EXPECT_EQ(window->GetError(), "Lost the renderer.");

        window->Update();
        EXPECT_EQ(window->GetState(), State::Closed);
        EXPECT_EQ(window->GetNativeHandle(), 0u);
        XSync(m_handle, False);
        {
            // The trap catches the expected BadWindow so the query does not end the process.
            XErrorTrap trap(User());
            XWindowAttributes attributes{};
            XGetWindowAttributes(User(), id, &attributes);
            EXPECT_TRUE(trap.Failed());
            EXPECT_EQ(trap.GetErrorCode(), BadWindow);
        }
        // Update on a closed window leaves it closed.
        window->Update();
        EXPECT_EQ(window->GetState(), State::Closed);
    }

    TEST_F(WindowTest, DestructionDestroysTheXWindow)
    {
        Start();
        ::Window id = 0;
        {
            auto window = CreateWindow();
            id = XWindow(*window);
        }
        XSync(m_handle, False);
        XErrorTrap trap(User());
        XWindowAttributes attributes{};
        XGetWindowAttributes(User(), id, &attributes);
        EXPECT_TRUE(trap.Failed());
    }

    TEST_F(WindowTest, VisibilityLockShowsOnlyACreatedWindowAndHidesOnlyAVisibleOne)
    {
        Start();
        auto window = CreateWindow();
        Window::VisibilityLock lock = window->AcquireVisiblityLock();
        EXPECT_FALSE(lock.IsVisible());
        // Hide on a created window that is not shown changes nothing.
        lock.Hide();
        EXPECT_EQ(window->GetState(), State::Created);

        lock.Show();
        EXPECT_TRUE(lock.IsVisible());
        // A second Show through the lock does nothing, whereas Window::Show on a visible window
        // ends the process.
        lock.Show();
        EXPECT_EQ(window->GetState(), State::Visible);
        XSync(m_handle, False);
        EXPECT_EQ(Attributes(*window).map_state, IsViewable);

        lock.Hide();
        EXPECT_FALSE(lock.IsVisible());
        XSync(m_handle, False);
        EXPECT_EQ(Attributes(*window).map_state, IsUnmapped);
    }

    TEST_F(WindowTest, VisibilityLockKeepsOtherHoldersWaitingUntilReleased)
    {
        // No Start: taking the lock needs no display.
        Window window(nullptr, "Overlay", s_position, s_size, Window::Style{3});
        std::promise<void> acquired;
        std::future<void> other;
        {
            Window::VisibilityLock first = window.AcquireVisiblityLock();
            // The moved-from lock holds nothing: only the end of `moved` releases the mutex.
            Window::VisibilityLock moved(std::move(first));
            // Atomic because the other thread writes it while the polling lambda reads it.
            std::atomic<pid_t> otherThread{0};
            other = std::async(std::launch::async, [&] {
                otherThread = gettid();
                // Blocks here as long as `moved` holds the mutex.
                Window::VisibilityLock second = window.AcquireVisiblityLock();
                acquired.set_value();
            });
            // Once the other holder waits in the kernel, it has been kept waiting.
            ASSERT_TRUE(Tests::WaitFor(
                [&] {
                    // A ready future means the second lock was taken at once; checking it also
                    // stops the wait early in that case, and the next check then fails.
                    return other.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
                           (otherThread != 0 && WaitsOnALock(otherThread));
                },
                std::chrono::seconds(10)));
            EXPECT_EQ(other.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        }
        // At the end of the scope `moved` releases the mutex, so the other thread takes it and
        // finishes; 30 seconds bounds the wait.
        EXPECT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }

    TEST_F(WindowTest, GeometryIsStoredAndAppliedToTheXWindow)
    {
        Start();
        Window window(nullptr, "Overlay", s_position, s_size, Window::Style{3});
        // Before creation only the values change.
        window.SetRectangle({10, 20, 110, 220});
        EXPECT_EQ(window.GetPosition(), (Math::Coordinate2{10, 20}));
        EXPECT_EQ(window.GetSize(), (Math::Size2{100, 200}));
        // Before creation these calls neither create a native window nor change the state.
        window.ShowCursor();
        window.HideCursor();
        window.PassthroughCursor(true);
        window.ExcludeFromCapture(true);
        window.ToFront();
        EXPECT_EQ(window.GetNativeHandle(), 0u);
        EXPECT_EQ(window.GetState(), State::Undefined);

        ASSERT_TRUE(window.Create());
        XSync(m_handle, False);
        XWindowAttributes attributes = Attributes(window);
        // The server's position and size are turned into edges for comparison: 10 + 100 = 110 and
        // 20 + 200 = 220.
        EXPECT_EQ((Math::Rectangle{attributes.x, attributes.y, attributes.x + attributes.width,
                                   attributes.y + attributes.height}),
                  (Math::Rectangle{10, 20, 110, 220}));

        window.SetPosition({30, 40});
        window.SetSize({50, 60});
        XSync(m_handle, False);
        attributes = Attributes(window);
        EXPECT_EQ((Math::Rectangle{attributes.x, attributes.y, attributes.width, attributes.height}),
                  (Math::Rectangle{30, 40, 50, 60}));

        // Edges 5, 6, 705, 506 give a 700 by 500 window at 5, 6.
        window.SetRectangle({5, 6, 705, 506});
        XSync(m_handle, False);
        attributes = Attributes(window);
        EXPECT_EQ((Math::Rectangle{attributes.x, attributes.y, attributes.width, attributes.height}),
                  (Math::Rectangle{5, 6, 700, 500}));
        EXPECT_EQ(window.GetSize(), (Math::Size2{700, 500}));
    }

    // Sizes the protocol cannot carry: without the refusal, 65536 reaches the server as zero (an
    // error that ends the process) and 70000 as 4464.
    TEST_F(WindowTest, ASizeTheProtocolCannotCarryIsRefusedAndTheWindowKeepsItsGeometry)
    {
        // A change the window must refuse, named for the trace.
        struct Case
        {
            const char* name;
            std::function<void(Window&)> change;
        };
        // Widths and heights of zero or less, sizes from 32768 up, and rectangles whose width or
        // height overflows an int: INT_MAX minus INT_MIN is 2^32 - 1.
        const Case cases[] = {
            {"zero size", [](Window& window) { window.SetSize({0, 0}); }},
            {"zero width", [](Window& window) { window.SetSize({0, 60}); }},
            {"zero height", [](Window& window) { window.SetSize({50, 0}); }},
            {"right left of left", [](Window& window) { window.SetRectangle({100, 20, 60, 220}); }},
            {"bottom above top", [](Window& window) { window.SetRectangle({10, 220, 110, 20}); }},
            {"right on left", [](Window& window) { window.SetRectangle({10, 20, 10, 220}); }},
            {"width 32768", [](Window& window) { window.SetSize({32768, 60}); }},
            {"width 65536", [](Window& window) { window.SetSize({65536, 60}); }},
            {"height 70000", [](Window& window) { window.SetSize({50, 70000}); }},
            {"width of 32 bits", [](Window& window) { window.SetSize({0xFFFFFFFF, 60}); }},
            {"rectangle 32768 wide", [](Window& window) { window.SetRectangle({10, 20, 32778, 220}); }},
            {"rectangle 65536 high", [](Window& window) { window.SetRectangle({10, 20, 110, 65556}); }},
            {"rectangle wider than 32 bits", [](Window& window) { window.SetRectangle({INT_MIN, 0, INT_MAX, 100}); }},
            {"rectangle higher than 32 bits", [](Window& window) { window.SetRectangle({0, INT_MIN, 100, INT_MAX}); }},
        };
        Start();
        auto window = CreateWindow();
        // A known geometry that every case must leave unchanged, both in the window and on the
        // server.
        window->SetRectangle({10, 20, 110, 220});
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Captures standard output, where the logger writes, afresh for each case.
            Tests::CapturedOutput captured;
            c.change(*window);
            // Without the refusal the server's error would end this process here.
            XSync(m_handle, False);
            const std::string output = captured.Take();
            // The search starts at "] " after the log line's prefix.
            EXPECT_NE(output.find("] Warning: Refused window "), std::string::npos) << output;
            EXPECT_EQ(window->GetPosition(), (Math::Coordinate2{10, 20}));
            EXPECT_EQ(window->GetSize(), (Math::Size2{100, 200}));
            const XWindowAttributes attributes = Attributes(*window);
            EXPECT_EQ((Math::Rectangle{attributes.x, attributes.y, attributes.width, attributes.height}),
                      (Math::Rectangle{10, 20, 100, 200}));
        }
    }

    // The far edge of a window near the end of the coordinates' range does not fit in them.
    TEST_F(WindowTest, ASizeWhoseEdgeLeavesTheCoordinatesIsRefused)
    {
        Start();
        auto window = CreateWindow();
        // 100 by 200 at the fixture's position, before moving near the end of the range.
        window->SetSize({100, 200});
        // At x = INT_MAX - 50 a width of 101 would put the right edge 51 past INT_MAX; at y =
        // INT_MAX - 100 a height of 201 would put the bottom edge 101 past it.
        for (const Math::Coordinate2 position : {Math::Coordinate2{INT_MAX - 50, 20}, Math::Coordinate2{10, INT_MAX - 100}})
        {
            window->SetPosition(position);
            Tests::CapturedOutput captured;
            window->SetSize({101, 201});
            const std::string output = captured.Take();
            EXPECT_NE(output.find("] Warning: Refused window size 101x201."), std::string::npos) << output;
            EXPECT_EQ(window->GetSize(), (Math::Size2{100, 200}));
        }
        // Here the edges land exactly on INT_MAX: (INT_MAX - 101) + 101 and (INT_MAX - 201) + 201,
        // so the size is accepted.
        window->SetPosition({INT_MAX - 101, INT_MAX - 201});
        window->SetSize({101, 201});
        EXPECT_EQ(window->GetSize(), (Math::Size2{101, 201}));
        XSync(m_handle, False);
    }

    TEST_F(WindowTest, HiddenCursorIsEmptyOverTheWindow)
    {
        Start();
        auto window = CreateWindow();
        window->Show();
        // Puts the pointer 50 pixels inside the window, so the cursor shown is the window's.
        XWarpPointer(User(), None, Root(), 0, 0, 0, 0, s_position.x + 50, s_position.y + 50);
        Sync();
        const CursorImage standard = CurrentCursor(User());
        // Only a standard cursor of more than one pixel lets the hidden check tell the two apart.
        ASSERT_GT(standard.width * standard.height, 1);

        window->HideCursor();
        Sync();
        const CursorImage hidden = CurrentCursor(User());
        EXPECT_EQ(hidden.width, 1);
        EXPECT_EQ(hidden.height, 1);
        // The hidden cursor is a single pixel whose value is 0.
        EXPECT_EQ(hidden.pixels, std::vector<unsigned long>{0});

        window->ShowCursor();
        Sync();
        const CursorImage shown = CurrentCursor(User());
        EXPECT_EQ(shown.width, standard.width);
        EXPECT_EQ(shown.height, standard.height);
        // Showing brings back the very image shown before hiding.
        EXPECT_EQ(shown.pixels, standard.pixels);
    }

    TEST_F(WindowTest, PassthroughLetsTheWindowBelowTakeThePress)
    {
        Start();
        const ::Window below = CreateOtherWindow(ButtonPressMask);
        auto window = CreateWindow();
        window->Show();
        Sync();
        const int x = s_position.x + 10;
        const int y = s_position.y + 10;

        ClickAt(x, y);
        // The overlay lies above `below` and takes the press itself.
        EXPECT_FALSE(ReceivedPress(below)) << "the overlay takes the press";

        // With passthrough the press at the same point reaches the window beneath.
        window->PassthroughCursor(true);
        ClickAt(x, y);
        EXPECT_TRUE(ReceivedPress(below)) << "the press falls through";

        window->PassthroughCursor(false);
        ClickAt(x, y);
        EXPECT_FALSE(ReceivedPress(below)) << "the overlay takes presses again";
    }

    TEST_F(WindowTest, ToFrontRaisesTheWindowAndFocusesIt)
    {
        Start();
        auto window = CreateWindow();
        window->Show();
        // Created after the overlay is shown, so it is on top before ToFront.
        const ::Window other = CreateOtherWindow(NoEventMask);
        // The user connection gives the focus to the other window.
        XSetInputFocus(User(), other, RevertToParent, CurrentTime);
        Sync();
        // Both preconditions must hold, or the checks after ToFront prove nothing.
        ASSERT_EQ(StackingOrder(User()).back(), other);
        ASSERT_EQ(FocusedWindow(User()), other);

        window->ToFront();
        Sync();
        EXPECT_EQ(StackingOrder(User()).back(), XWindow(*window));
        EXPECT_EQ(FocusedWindow(User()), XWindow(*window));
    }

    // The server refuses the focus to an unmapped window; the process goes on.
    TEST_F(WindowTest, ToFrontOfAnUnmappedWindowOnlyRaisesIt)
    {
        Start();
        auto window = CreateWindow();
        const ::Window other = CreateOtherWindow(NoEventMask);
        // The focus before ToFront, whatever window holds it.
        const ::Window focus = FocusedWindow(User());

        window->ToFront();
        Sync();
        EXPECT_EQ(StackingOrder(User()).back(), XWindow(*window));
        EXPECT_NE(StackingOrder(User()).back(), other);
        // The unmapped window is raised but does not take the focus.
        EXPECT_EQ(FocusedWindow(User()), focus);
        // Once mapped, ToFront also gives it the focus.
        window->Show();
        window->ToFront();
        Sync();
        EXPECT_EQ(FocusedWindow(User()), XWindow(*window));
    }

    TEST_F(WindowTest, CreateFailsWithoutA32BitVisual)
    {
        // Without Composite the server offers no 32-bit visual.
        Start({"1920x1080x24", {"-extension", "Composite"}});
        XVisualInfo visual{};
        // Proves the precondition: the screen has no 32-bit TrueColor visual.
        ASSERT_EQ(XMatchVisualInfo(User(), DefaultScreen(User()), 32, TrueColor, &visual), 0);
        Window window(nullptr, "Overlay", s_position, s_size, Window::Style{3});
        EXPECT_FALSE(window.Create());
        // A failed Create leaves the window in Creating with no native handle.
        EXPECT_EQ(window.GetState(), State::Creating);
        EXPECT_EQ(window.GetNativeHandle(), 0u);
    }

    TEST_F(WindowTest, CreateFailsWhenTheServerRefusesTheWindow)
    {
        Start();
        // The X protocol refuses a window of zero width or height.
        Window window(nullptr, "Overlay", s_position, {0, 0}, Window::Style{3});
        EXPECT_FALSE(window.Create());
        EXPECT_EQ(window.GetState(), State::Creating);
        EXPECT_EQ(window.GetNativeHandle(), 0u);
        // The connection is still good.
        auto next = CreateWindow();
        EXPECT_EQ(next->GetState(), State::Created);
    }

    TEST_F(WindowTest, CreateFailsWithoutADisplay)
    {
        // Without Start the application has no display pointer, and Create fails.
        Window window(nullptr, "Overlay", s_position, s_size, Window::Style{3});
        EXPECT_FALSE(window.Create());
        EXPECT_EQ(window.GetState(), State::Creating);

        ::Display* none = nullptr;
        // Then a display pointer that points to a null Display; Create fails as well.
        m_application.m_display = &none;
        Window second(nullptr, "Overlay", s_position, s_size, Window::Style{3});
        EXPECT_FALSE(second.Create());
        // `none` is a local, so the pointer to it is cleared before it goes out of scope.
        m_application.m_display = nullptr;
    }

    TEST_F(WindowTest, WithoutXRandrTheWindowIsCreatedWithAWarning)
    {
        Start({"1920x1080x24", {"-extension", "RANDR"}});
        Tests::CapturedOutput captured;
        auto window = CreateWindow();
        const std::string output = captured.Take();
        EXPECT_EQ(window->GetState(), State::Created);
        // The whole warning line must match, down to its newline.
        EXPECT_NE(output.find("] Warning: XRandr extension not avilable.\n"), std::string::npos) << output;
    }

    using WindowDeathTest = WindowTest;

    TEST_F(WindowDeathTest, AWindowNeedsAName)
    {
        const std::string pattern = AssertionPattern("name != nullptr && *name != '\\0'",
                                                     "Parameter 'name' name must be a valid name for the window.");
        // An empty name and a null name both fail the constructor's assertion; each death test
        // runs in a child process.
        EXPECT_DEATH(Window(nullptr, "", s_position, s_size, Window::Style{3}), pattern);
        EXPECT_DEATH(Window(nullptr, nullptr, s_position, s_size, Window::Style{3}), pattern);
    }

    TEST_F(WindowDeathTest, StateChangesFromTheWrongStateEndTheProcess)
    {
        const std::string race = AssertionPattern("succesfullyChangedState", s_raceMessage);
        Window window(nullptr, "Overlay", s_position, s_size, Window::Style{3});
        // From Undefined, Show and Hide fail the state change, and Update has no case for that
        // state.
        EXPECT_DEATH(window.Show(), race);
        EXPECT_DEATH(window.Hide(), race);
        EXPECT_DEATH(window.Update(), AssertionPattern("false", "Illegal switch case."));
        window.SetWindowClassName("OverlayClass");
        // The class name can be set only once; the second call finds the window already
        // Initialized.
        EXPECT_DEATH(window.SetWindowClassName("Again"), race);
    }

    TEST_F(WindowDeathTest, CreatingTwiceEndsTheProcess)
    {
        Start();
        auto window = CreateWindow();
        // Create on a window that is already created.
        EXPECT_DEATH(window->Create(), AssertionPattern("succesfullyChangedState", s_raceMessage));
        window->Show();
        // Show on a visible window, which the visibility lock allows.
        EXPECT_DEATH(window->Show(), AssertionPattern("succesfullyChangedState", s_raceMessage));
    }
}
