/*
 * Drives a Window against a test X server. XTest requests fake key, button and pointer input,
 * Window::Update pumps the queue, and a recording callback collects the WindowEvents for
 * comparison with expected lists. Builders on both sides keep the cases as tables: Input for what
 * is sent, KeyEvent and the others for what should arrive. Further tests cover the key code to Key
 * translation, warnings for unmapped codes, the pump without a callback, paint and update counts,
 * and XRandR notifications that refresh the display cache or end the process when there is none.
 * operator== and PrintTo let gtest compare and show whole event vectors.
 */
#include "System/Desktop/Window.hpp"
#include "Support/CapturedOutput.hpp"
#include "System/Desktop/WindowHelpers.hpp"
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Device/Keyboard/KeyCode.hpp"

#include "WindowFixture.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace Orvia::System::Desktop
{
    using Device::Keyboard::Key;

    // Compares every field the builders set; EXPECT_EQ on Events relies on it.
    bool operator==(const WindowEvent& a, const WindowEvent& b)
    {
        return a.type == b.type && a.key == b.key && a.pressed == b.pressed && a.button == b.button && a.x == b.x &&
               a.y == b.y && a.code == b.code && a.wheelDelta == b.wheelDelta;
    }

    // Prints code in hex so it reads like the shortcut codes in the tables.
    void PrintTo(const WindowEvent& event, std::ostream* os)
    {
        *os << "{type " << static_cast<int>(event.type) << ", key " << Device::Keyboard::GetKeyString(event.key)
            << ", pressed " << static_cast<int>(event.pressed) << ", button " << static_cast<int>(event.button)
            << ", x " << event.x << ", y " << event.y << ", code 0x" << std::hex << event.code << std::dec
            << ", wheelDelta " << event.wheelDelta << "}";
    }

    namespace
    {
        using Device::Display::DisplayCache;
        using Device::Display::RefreshType;
        using Events = std::vector<WindowEvent>;

        // Key codes of the server's default (evdev) keymap.
        constexpr int s_escape = 9;
        constexpr int s_a = 38;
        constexpr int s_shiftL = 50;
        constexpr int s_altL = 64;
        constexpr int s_f1 = 67;
        // The warning test expects this code and the next to be reported with their keysyms and to
        // give no events.
        constexpr int s_level3Shift = 92;
        constexpr int s_noSymbol = 93;
        constexpr int s_altR = 108;
        constexpr int s_left = 113;

        // One XTest request.
        struct Input
        {
            enum Kind
            {
                KeyDown,
                KeyUp,
                ButtonDown,
                ButtonUp,
                MoveTo,
            };
            Kind kind;
            // Key code or button number; x and y are read only for MoveTo.
            int code = 0;
            int x = 0;
            int y = 0;
        };

        Input Down(int keyCode) { return {Input::KeyDown, keyCode}; }
        Input Up(int keyCode) { return {Input::KeyUp, keyCode}; }
        Input Press(int button) { return {Input::ButtonDown, button}; }
        Input Release(int button) { return {Input::ButtonUp, button}; }
        Input MoveTo(int x, int y) { return {Input::MoveTo, 0, x, y}; }

        // A press followed by a release of the same key or button.
        std::vector<Input> Stroke(int keyCode) { return {Down(keyCode), Up(keyCode)}; }
        std::vector<Input> Click(int button) { return {Press(button), Release(button)}; }

        // Each builder fills only the fields the pump sets for that event type, leaving the rest
        // at their defaults. operator== compares all fields, so the defaults must match too.
        WindowEvent KeyEvent(Key key, bool pressed)
        {
            WindowEvent event;
            event.type = WindowEventType::Key;
            event.key = key;
            event.pressed = pressed ? 1 : 0;
            return event;
        }

        Events KeyStroke(Key key) { return {KeyEvent(key, true), KeyEvent(key, false)}; }

        WindowEvent ShortcutEvent(Key key, std::uint64_t code)
        {
            WindowEvent event;
            event.type = WindowEventType::Shortcut;
            event.key = key;
            event.code = code;
            return event;
        }

        WindowEvent ButtonEvent(int button, bool pressed)
        {
            WindowEvent event;
            event.type = WindowEventType::Button;
            event.button = static_cast<std::uint8_t>(button);
            event.pressed = pressed ? 1 : 0;
            return event;
        }

        WindowEvent WheelEvent(float delta, bool pressed)
        {
            WindowEvent event;
            event.type = WindowEventType::Wheel;
            event.wheelDelta = delta;
            event.pressed = pressed ? 1 : 0;
            return event;
        }

        // Moves and paints carry pressed = 1 in the expected events.
        WindowEvent MoveEvent(int x, int y)
        {
            WindowEvent event;
            event.type = WindowEventType::PointerMove;
            event.pressed = 1;
            event.x = x;
            event.y = y;
            return event;
        }

        WindowEvent PaintEvent()
        {
            WindowEvent event;
            event.type = WindowEventType::Paint;
            event.pressed = 1;
            return event;
        }

        std::vector<Input> Concat(std::initializer_list<std::vector<Input>> parts)
        {
            std::vector<Input> all;
            for (const auto& part : parts)
            {
                all.insert(all.end(), part.begin(), part.end());
            }
            return all;
        }

        // Counts the pump's calls of the update hook.
        class CountingWindow : public Window
        {
        public:
            using Window::Window;
            int updates = 0;

        protected:
            // Counts how often Update reaches the OnUpdate hook.
            void OnUpdate() override { ++updates; }
        };
    }

    class WindowEventsTest : public Tests::WindowTest
    {
    protected:
        // XSync makes the server finish creating the window before the recording callback is
        // attached.
        void StartWithWindow(const Tests::XServerOptions& options = {})
        {
            Start(options);
            m_window = std::make_unique<CountingWindow>(nullptr, "Overlay", s_position, s_size, Window::Style{3});
            ASSERT_TRUE(m_window->Create());
            XSync(m_handle, False);
            Record();
        }

        // Destroys the window and the display cache before the base fixture tears down.
        void TearDown() override
        {
            m_window.reset();
            m_application.m_displaySystem.reset();
            Tests::WindowTest::TearDown();
        }

        void Record()
        {
            m_window->SetEventCallback([this](const WindowEvent& event) {
                m_events.push_back(event);
                return true;
            });
        }

        // Each request is faked with delay 0, and Sync runs once after the whole batch, before any
        // pump.
        void Send(const std::vector<Input>& inputs)
        {
            for (const Input& input : inputs)
            {
                switch (input.kind)
                {
                case Input::KeyDown:
                case Input::KeyUp:
                    XTestFakeKeyEvent(User(), static_cast<unsigned>(input.code), input.kind == Input::KeyDown, 0);
                    break;
                case Input::ButtonDown:
                case Input::ButtonUp:
                    XTestFakeButtonEvent(User(), static_cast<unsigned>(input.code), input.kind == Input::ButtonDown,
                                         0);
                    break;
                case Input::MoveTo:
                    // Screen -1 moves the pointer on the current screen, in that screen's
                    // coordinates.
                    XTestFakeMotionEvent(User(), -1, input.x, input.y, 0);
                    break;
                }
            }
            Sync();
        }

        // Sends the input, pumps once and returns the events the callback received.
        Events Pump(const std::vector<Input>& inputs)
        {
            Send(inputs);
            return Pump();
        }

        Events Pump()
        {
            // Clearing first makes each call return only the events of this Update.
            m_events.clear();
            m_window->Update();
            return m_events;
        }

        DisplayCache& CreateDisplayCache()
        {
            // The cache is installed on the application before Initialize; its deleter goes
            // through Application::Destruct.
            m_application.m_displaySystem = Runtime::SystemHandle<DisplayCache>(
                new DisplayCache, [](DisplayCache* cache) { Runtime::Application::Destruct(cache); });
            EXPECT_TRUE(m_application.m_displaySystem->Initialize(nullptr));
            return *m_application.m_displaySystem;
        }

        std::unique_ptr<CountingWindow> m_window;
        Events m_events;
    };

    TEST_F(WindowEventsTest, InputSequencesBecomeWindowEvents)
    {
        struct Case
        {
            const char* what;
            std::vector<Input> input;
            Events expected;
        };
        // Worked shortcut: Alt+F1 gives the F1 press, then a Shortcut event with code 0xBE01 where
        // the F1 release would be. With right Alt, with Escape, or with F1 released after Alt,
        // plain releases arrive instead. Button 2 reports as 3 and button 3 as 2. Wheel buttons 4
        // and 5 give deltas +1 and -1, and buttons 6 and 7 give 0.
        const std::vector<Case> cases{
            {"a key", Stroke(s_a), KeyStroke(Key::A)},
            {"keys, not characters: Shift+a is A",
             {Down(s_shiftL), Down(s_a), Up(s_a), Up(s_shiftL)},
             {KeyEvent(Key::LShift, true), KeyEvent(Key::A, true), KeyEvent(Key::A, false),
              KeyEvent(Key::LShift, false)}},
            {"Alt+F1",
             {Down(s_altL), Down(s_f1), Up(s_f1), Up(s_altL)},
             {KeyEvent(Key::LMenu, true), KeyEvent(Key::F1, true), ShortcutEvent(Key::F1, 0xBE01),
              KeyEvent(Key::LMenu, false)}},
            {"Alt+Left",
             {Down(s_altL), Down(s_left), Up(s_left), Up(s_altL)},
             {KeyEvent(Key::LMenu, true), KeyEvent(Key::Left, true), ShortcutEvent(Key::Left, 0xB31),
              KeyEvent(Key::LMenu, false)}},
            {"Alt+Escape: no shortcut",
             {Down(s_altL), Down(s_escape), Up(s_escape), Up(s_altL)},
             {KeyEvent(Key::LMenu, true), KeyEvent(Key::Escape, true), KeyEvent(Key::Escape, false),
              KeyEvent(Key::LMenu, false)}},
            {"Alt_R+F1: no shortcut",
             {Down(s_altR), Down(s_f1), Up(s_f1), Up(s_altR)},
             {KeyEvent(Key::RMenu, true), KeyEvent(Key::F1, true), KeyEvent(Key::F1, false),
              KeyEvent(Key::RMenu, false)}},
            {"F1 released after Alt",
             {Down(s_altL), Down(s_f1), Up(s_altL), Up(s_f1)},
             {KeyEvent(Key::LMenu, true), KeyEvent(Key::F1, true), KeyEvent(Key::LMenu, false),
              KeyEvent(Key::F1, false)}},
            {"a key code without a key", Concat({Stroke(s_level3Shift), Stroke(s_noSymbol)}), {}},
            {"wheel up", Click(4), {WheelEvent(1.0f, true), WheelEvent(1.0f, false)}},
            {"wheel down", Click(5), {WheelEvent(-1.0f, true), WheelEvent(-1.0f, false)}},
            {"wheel sideways", Concat({Click(6), Click(7)}),
             {WheelEvent(0.0f, true), WheelEvent(0.0f, false), WheelEvent(0.0f, true), WheelEvent(0.0f, false)}},
            {"left, middle, right button", Concat({Click(1), Click(2), Click(3)}),
             {ButtonEvent(1, true), ButtonEvent(1, false), ButtonEvent(3, true), ButtonEvent(3, false),
              ButtonEvent(2, true), ButtonEvent(2, false)}},
            {"a pointer move", {MoveTo(100, 200)}, {MoveEvent(100, 200)}},
            // Each move reports where the pointer is when the pump runs.
            {"two moves in one frame", {MoveTo(5, 6), MoveTo(1919, 0)}, {MoveEvent(1919, 0), MoveEvent(1919, 0)}},
        };
        // One window serves every case; Pump clears the recording between them.
        StartWithWindow();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Pump(c.input), c.expected);
        }
    }

    TEST_F(WindowEventsTest, ServerKeyCodesTranslateThroughTheUnshiftedKeysym)
    {
        struct Case
        {
            int keyCode;
            Key key;
        };
        // Num Lock is off: the keypad gives its navigation keysyms.
        const std::vector<Case> cases{
            {38, Key::A},        {52, Key::Z},        {24, Key::Q},         {10, Key::Digit1}, {9, Key::Escape},
            {67, Key::F1},       {96, Key::F12},      {79, Key::Numpad7},   {90, Key::Numpad0}, {82, Key::Subtract},
            {64, Key::LMenu},    {108, Key::RMenu},   {107, Key::Snapshot}, {111, Key::Up},    {113, Key::Left},
            {114, Key::Right},   {116, Key::Down},    {65, Key::Space},     {37, Key::LControl},
        };
        StartWithWindow();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.keyCode);
            EXPECT_EQ(Pump(Stroke(c.keyCode)), KeyStroke(c.key));
        }
    }

    // Codes 92 and 93 produce no events but each logs a warning with the raw code and its keysym.
    // The four events come from the a stroke and the button-3 click, and code 38 never appears in
    // a warning.
    TEST_F(WindowEventsTest, WarnsOfKeysWithoutAKey)
    {
        StartWithWindow();
        Tests::CapturedOutput captured;
        const Events events = Pump(Concat({Stroke(s_level3Shift), Stroke(s_noSymbol), Stroke(s_a), Click(3)}));
        const std::string output = captured.Take();
        EXPECT_EQ(events.size(), 4u);
        for (const char* line : {"] Warning: Undefined raw key: 92 65027\n", "] Warning: Undefined raw key: 93 0\n"})
        {
            EXPECT_NE(output.find(line), std::string::npos) << line << " in\n" << output;
        }
        EXPECT_EQ(output.find("Undefined raw key: 38"), std::string::npos) << output;
    }

    // With no callback set, Update neither takes events off the queue nor calls OnUpdate. Once a
    // callback is set, the queued stroke arrives and OnUpdate runs once.
    TEST_F(WindowEventsTest, WithoutACallbackTheQueueIsLeftForALaterPump)
    {
        Start();
        CountingWindow window(nullptr, "Overlay", s_position, s_size, Window::Style{3});
        ASSERT_TRUE(window.Create());
        XSync(m_handle, False);
        XTestFakeKeyEvent(User(), s_a, True, 0);
        XTestFakeKeyEvent(User(), s_a, False, 0);
        Sync();
        // QueuedAlready counts events already read into the client queue without reading more.
        const int queued = XEventsQueued(m_handle, QueuedAlready);
        ASSERT_GE(queued, 2);

        window.Update();
        EXPECT_EQ(window.updates, 0);
        EXPECT_EQ(XEventsQueued(m_handle, QueuedAlready), queued);

        Events events;
        window.SetEventCallback([&](const WindowEvent& event) {
            events.push_back(event);
            // Returning false still lets both events of the stroke reach the callback.
            return false;
        });
        window.Update();
        EXPECT_EQ(events, KeyStroke(Key::A));
        EXPECT_EQ(window.updates, 1);
    }

    // Showing the window leads to one Paint event on the next pump. Each of the two pumps here
    // raises updates by 2, whether or not events arrived.
    TEST_F(WindowEventsTest, AShownWindowPaintsAndUpdatesTwicePerFrame)
    {
        StartWithWindow();
        m_window->Show();
        Sync();
        EXPECT_EQ(Pump(), Events{PaintEvent()});
        EXPECT_EQ(m_window->updates, 2);
        EXPECT_EQ(Pump(), Events{});
        EXPECT_EQ(m_window->updates, 4);
    }

    TEST_F(WindowEventsTest, ADisplayChangeRefreshesTheDisplayCache)
    {
        // The server starts at 3840x1080 with a refresh rate of 0. The added mode gives 270 MHz /
        // (4000 × 1125) = 60 Hz, the rate checked at the end.
        StartWithWindow({"3840x1080x24", {}});
        DisplayCache& cache = CreateDisplayCache();
        ASSERT_EQ(cache.GetDisplayInfoCount(), 1u);
        ASSERT_EQ(cache.GetDisplayInfo(std::size_t{0}).refreshRate, 0);
        int refreshes = 0;
        cache.AddOnRefreshedCallback(this, [&] { ++refreshes; });

        m_server->RunClient({"xrandr", "--newmode", "3840x1080_60", "270.00", "3840", "3888", "3920", "4000", "1080",
                             "1083", "1088", "1125", "+hsync", "-vsync"});
        m_server->RunClient({"xrandr", "--addmode", "screen", "3840x1080_60"});
        m_server->RunClient({"xrandr", "--output", "screen", "--mode", "3840x1080_60"});
        Sync();
        // Refresh callbacks fire only while the pump handles the notification, which logs the
        // reason DisplayChanged.
        EXPECT_EQ(refreshes, 0) << "the cache waits for the pump";

        Tests::CapturedOutput captured;
        EXPECT_EQ(Pump(), Events{});
        const std::string output = captured.Take();
        EXPECT_GE(refreshes, 1);
        EXPECT_NE(output.find("Display cache refresh reason: DisplayChanged\n"), std::string::npos) << output;
        EXPECT_EQ(cache.GetDisplayInfo(std::size_t{0}).refreshRate, 60);
    }

    // Notifications that a virtual server does not send (outputs coming and going, a server
    // of XRandR 1.2) are put on the queue as the X library would deliver them.
    TEST_F(WindowEventsTest, XRandrNotificationsChooseTheRefreshReason)
    {
        struct Case
        {
            const char* what;
            int type;
            int subtype;
            int connection;
            int legacy;
            const char* reason;
        };
        const int notify = RRNotify;
        const int screenChange = RRScreenChangeNotify;
        const std::vector<Case> cases{
            {"CRTC change", notify, RRNotify_CrtcChange, 0, 0, "DisplayChanged"},
            {"output connected", notify, RRNotify_OutputChange, RR_Connected, 0, "DisplayAdded"},
            {"output disconnected", notify, RRNotify_OutputChange, RR_Disconnected, 0, "DisplayRemoved"},
            {"output of unknown connection", notify, RRNotify_OutputChange, RR_UnknownConnection, 0, "Undefined"},
            {"output property", notify, RRNotify_OutputProperty, 0, 0, "Undefined"},
            {"screen change", screenChange, 0, 0, 0, nullptr},
            {"screen change of XRandR 1.2", screenChange, 0, 0, 1, "DisplayChanged"},
        };
        StartWithWindow();
        CreateDisplayCache();
        // s_xRandrLegacy is process-wide; it is saved, checked to be 0 for this server, and
        // restored after the loop.
        const int legacy = Helpers::s_xRandrLegacy;
        ASSERT_EQ(legacy, 0);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            Helpers::s_xRandrLegacy = c.legacy;
            XEvent event{};
            // The event is built by hand, with its type set to the XRandR event base plus the
            // notification type, and then put back at the head of the queue for the next Update.
            if (c.type == notify)
            {
                auto& output = reinterpret_cast<XRROutputChangeNotifyEvent&>(event);
                output.type = Helpers::s_xRandrEventBase + RRNotify;
                output.display = m_handle;
                output.window = DefaultRootWindow(m_handle);
                output.subtype = c.subtype;
                output.connection = static_cast<Connection>(c.connection);
            }
            else
            {
                auto& screen = reinterpret_cast<XRRScreenChangeNotifyEvent&>(event);
                screen.type = Helpers::s_xRandrEventBase + RRScreenChangeNotify;
                screen.display = m_handle;
                screen.window = screen.root = DefaultRootWindow(m_handle);
                screen.rotation = RR_Rotate_0;
                screen.width = DisplayWidth(m_handle, 0);
                screen.height = DisplayHeight(m_handle, 0);
                screen.mwidth = DisplayWidthMM(m_handle, 0);
                screen.mheight = DisplayHeightMM(m_handle, 0);
            }
            XPutBackEvent(m_handle, &event);

            Tests::CapturedOutput captured;
            EXPECT_EQ(Pump(), Events{});
            const std::string output = captured.Take();
            // Counts every logged refresh reason so that exactly one refresh per notification can
            // be checked.
            const std::size_t reasons = [&] {
                std::size_t count = 0;
                for (std::size_t at = output.find("refresh reason: "); at != std::string::npos;
                     at = output.find("refresh reason: ", at + 1))
                {
                    ++count;
                }
                return count;
            }();
            // A plain screen change logs no refresh unless the legacy flag is 1, in which case it
            // counts as DisplayChanged.
            if (c.reason == nullptr)
            {
                EXPECT_EQ(reasons, 0u) << output;
            }
            else
            {
                EXPECT_EQ(reasons, 1u) << output;
                EXPECT_NE(output.find(std::string("refresh reason: ") + c.reason + "\n"), std::string::npos) << output;
            }
        }
        Helpers::s_xRandrLegacy = legacy;
    }

    // No display cache exists here, so handling the notification trips the assertion in the shown
    // pattern. EXPECT_DEATH runs Update in a child process and matches that message.
    TEST_F(WindowEventsTest, AnXRandrNotificationWithoutADisplayCacheEndsTheProcess)
    {
        StartWithWindow();
        XEvent event{};
        auto& crtc = reinterpret_cast<XRRCrtcChangeNotifyEvent&>(event);
        crtc.type = Helpers::s_xRandrEventBase + RRNotify;
        crtc.display = m_handle;
        crtc.window = DefaultRootWindow(m_handle);
        crtc.subtype = RRNotify_CrtcChange;
        XPutBackEvent(m_handle, &event);
        EXPECT_DEATH(m_window->Update(),
                     Tests::AssertionPattern("s_instance->m_displaySystem.get() != nullptr",
                                             "Illegal attempt to get the 'Display System' before it was created."));
    }

    TEST(XEventName, NamesTheCoreEventTypes)
    {
        struct Case
        {
            int type;
            const char* name;
        };
        // Types 0 and 1 print as numbers, 2 to 36 by name including LASTEvent, and anything above
        // 36 or below 0 as Unknown.
        for (const Case& c : {Case{0, "0"}, Case{1, "1"}, Case{2, "KeyPress"}, Case{6, "MotionNotify"},
                              Case{12, "Expose"}, Case{22, "ConfigureNotify"}, Case{34, "MappingNotify"},
                              Case{35, "GenericEvent"}, Case{36, "LASTEvent"}, Case{37, "Unknown"},
                              Case{89, "Unknown"}, Case{-1, "Unknown"}})
        {
            SCOPED_TRACE(c.type);
            EXPECT_STREQ(Helpers::GetXEventName(c.type), c.name);
        }
    }
}
