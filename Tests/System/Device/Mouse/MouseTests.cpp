/*
 * Runs the mouse functions against a test X server and checks, through raw XInput events, that
 * moves, button presses and releases, wheel steps, and timed scroll and move updates reach the
 * server in the expected order and timing. Each fixture test gets its own server and a listener
 * connected to it, and TakeEvents syncs the application's connection before reading the listener.
 * Which connection the functions use follows the shared s_application: with a null display pointer
 * each call opens its own, and with a null handle nothing is sent. Death tests check the
 * assertions for an unknown wheel direction and for buttons on a server without XTest.
 */
#include "System/Desktop/PointerQuery.hpp"
#include "System/Device/Mouse/Mouse.hpp"

#include "Support/ApplicationDisplay.hpp"
#include "Support/RawEventListener.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestApplication.hpp"
#include "Support/XServer.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>
#include <unistd.h>

namespace Orvia::System::Device::Mouse
{
    namespace
    {
        // Process-wide application object whose display pointer the mouse functions use; several
        // tests set that pointer directly.
        Tests::TestApplication s_application;

        using Tests::ButtonSequence;
        using Tests::RawInputEvent;
        using Buttons = Types::EnumFlags<MouseButtonEvent>;

        // A press followed by a release, so each counted repetition is one click.
        const Buttons s_click = Buttons(MouseButtonEvent::Press) | MouseButtonEvent::Release;

        // Counts this process's open file descriptors by listing /proc/self/fd; the iterator's own
        // descriptor is counted on every call, so two counts compare fairly.
        std::size_t CountOpenDescriptors()
        {
            return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                          std::filesystem::directory_iterator()));
        }

        AbsolutePosition QueryPointer(::Display* display)
        {
            // Reads the pointer relative to the root window over the given connection, without
            // going through the mouse functions under test.
            const System::Desktop::PointerQuery pointer = System::Desktop::QueryPointer(display, DefaultRootWindow(display));
            return {pointer.rootX, pointer.rootY};
        }
    }

    // Each test gets its own server, a connection to it that the application holds, and a
    // listener for the raw events the mouse functions cause.
    class MouseTest : public Tests::ApplicationConnectionTest
    {
    protected:
        void SetUp() override
        {
            // The listener needs Server(), so it is made only after the base setup.
            ApplicationConnectionTest::SetUp();
            m_listener = std::make_unique<Tests::RawEventListener>(Server().GetDisplayName());
            // Resets the delay, which the tests change, so every test starts from the same short
            // value.
            Mouse::SetDelay(10);
        }

        void TearDown() override
        {
            // Released before the base teardown, the reverse of the order SetUp made things in.
            m_listener.reset();
            ApplicationConnectionTest::TearDown();
        }

        // The raw events of everything sent so far, also of requests still in Xlib's buffer.
        std::vector<RawInputEvent> TakeEvents()
        {
            // XSync sends the buffered requests and waits until the server has handled them, so
            // their events exist before the listener is read.
            XSync(m_connection.get(), False);
            return m_listener->Take();
        }

        // Pointer position as the server reports it over the test's own connection.
        AbsolutePosition Pointer() { return QueryPointer(m_connection.get()); }

        // Calls what moves, clicks, scrolls and reads the pointer, for a test that has cut the
        // mouse functions off the server: each reports failure and leaves its answer alone.
        static void CallEveryFunctionUnreached()
        {
            // SetPosition and Scroll return nothing, so the caller checks their effect afterwards
            // through the events and the pointer.
            Mouse::SetPosition({10, 10});
            // A sentinel, so an unchanged value shows GetCurrentPosition did not write it.
            AbsolutePosition position{-7, -7};
            EXPECT_FALSE(Mouse::GetCurrentPosition(position));
            EXPECT_EQ(position, (AbsolutePosition{-7, -7}));
            // ButtonEvent returns how many repetitions it sent; 0 means none were sent.
            EXPECT_EQ(Mouse::ButtonEvent(MouseButton::Left, s_click, 2), 0u);
            Mouse::Scroll(MouseWheelDirection::Vertical, 3, false);
        }

        std::unique_ptr<Tests::RawEventListener> m_listener;
    };

    TEST_F(MouseTest, SetPositionAndMoveSendXTestMotion)
    {
        // The default server has XTest, which makes SetPosition and Move produce device motion;
        // without it they warp, and a warp sends no raw event.
        EXPECT_TRUE(Helpers::X11HasTestExtension(*m_handle));
        Mouse::SetPosition({100, 200});
        Mouse::Move({640, 480});
        const std::vector<RawInputEvent> events = TakeEvents();
        // One raw motion per call, in call order; the ASSERT guards the indexing below.
        ASSERT_EQ(events.size(), 2u);
        for (const RawInputEvent& event : events)
        {
            EXPECT_EQ(event.type, XI_RawMotion);
        }
        EXPECT_EQ(events[0].x, 100);
        EXPECT_EQ(events[0].y, 200);
        EXPECT_EQ(events[1].x, 640);
        EXPECT_EQ(events[1].y, 480);

        // A sentinel start, so only a successful read can produce 640, 480.
        AbsolutePosition position{-1, -1};
        EXPECT_TRUE(Mouse::GetCurrentPosition(position));
        EXPECT_EQ(position, (AbsolutePosition{640, 480}));
    }

    // One ButtonEvent call and its outcome: button, kinds per repetition and count go in, and the
    // expected button sequence (+n for a press, -n for a release of button n) and returned count
    // come out.
    struct ButtonCase
    {
        const char* name;
        MouseButton button;
        Buttons events;
        unsigned count;
        std::vector<int> expected;
        unsigned result;
        // Pauses of the delay between the events.
        int pauses;
    };

    // Lets gtest show a case by its name rather than a byte dump in failure messages.
    void PrintTo(const ButtonCase& test, std::ostream* out)
    {
        *out << test.name;
    }

    class MouseButtonTest : public MouseTest, public ::testing::WithParamInterface<ButtonCase>
    {
    };

    TEST_P(MouseButtonTest, SendsTheButtonsInOrderWithTheDelayBetween)
    {
        const ButtonCase& test = GetParam();
        constexpr int delay = 100;
        // A long delay makes the pauses stand out against scheduling noise.
        Mouse::SetDelay(delay);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Mouse::ButtonEvent(test.button, test.events, test.count), test.result);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const std::vector<RawInputEvent> events = TakeEvents();
        EXPECT_EQ(ButtonSequence(events), test.expected);

        // The call must block for every pause: two left clicks give four events and three pauses,
        // so at least 300 ms.
        EXPECT_GE(elapsed, std::chrono::milliseconds(test.pauses * delay));
        // The pauses lie between the events, not before or after all of them: the server
        // stamps them apart. A busy server may take up the first one late, which shortens
        // the span, so only a quarter of the pauses' time is asked for.
        if (events.size() > 1)
        {
            // For two clicks the server timestamps must lie at least 3 × 100 / 4 = 75 ms apart.
            EXPECT_GE(events.back().time - events.front().time, static_cast<unsigned long>(test.pauses * delay / 4));
        }
    }

    // The cases show that a zero or unknown button falls back to the left button (1), a press-only
    // or release-only kind sends one event per repetition, and an empty kind or a zero count sends
    // nothing and returns 0.
    INSTANTIATE_TEST_SUITE_P(
        Cases, MouseButtonTest,
        ::testing::Values(ButtonCase{"TwoLeftClicks", MouseButton::Left, s_click, 2, {1, -1, 1, -1}, 2, 3},
                          ButtonCase{"ThreeRightPresses", MouseButton::Right, MouseButtonEvent::Press, 3, {3, 3, 3}, 3, 2},
                          ButtonCase{"MiddleRelease", MouseButton::Middle, MouseButtonEvent::Release, 1, {-2}, 1, 0},
                          ButtonCase{"ZeroActsAsLeft", MouseButton{0}, MouseButtonEvent::Press, 1, {1}, 1, 0},
                          ButtonCase{"UnknownActsAsLeft", MouseButton{9}, s_click, 1, {1, -1}, 1, 1},
                          ButtonCase{"NoKind", MouseButton::Left, Buttons(), 2, {}, 0, 0},
                          ButtonCase{"NoCount", MouseButton::Right, s_click, 0, {}, 0, 0}),
        [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

    // A delay below one millisecond, a negative one too, means no pause between the events.
    TEST_F(MouseTest, ADelayBelowOneMillisecondSendsTheEventsWithoutPause)
    {
        // The most negative int is written as -2147483647 - 1 because the literal 2147483648 does
        // not fit in an int.
        for (const int delay : {0, -5, -2147483647 - 1})
        {
            SCOPED_TRACE(delay);
            Mouse::SetDelay(delay);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(Mouse::ButtonEvent(MouseButton::Left, s_click, 3), 3u);
            // One second bounds what three clicks without pauses may take.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
            EXPECT_EQ(ButtonSequence(TakeEvents()), (std::vector<int>{1, -1, 1, -1, 1, -1}));
        }
    }

    struct ScrollCase
    {
        const char* name;
        MouseWheelDirection direction;
        int amount;
        std::vector<int> expected;
    };

    void PrintTo(const ScrollCase& test, std::ostream* out)
    {
        *out << test.name;
    }

    class MouseScrollTest : public MouseTest, public ::testing::WithParamInterface<ScrollCase>
    {
    };

    TEST_P(MouseScrollTest, SendsOnePressAndReleasePerStep)
    {
        const ScrollCase& test = GetParam();
        // Wheel steps do not wait for the delay.
        Mouse::SetDelay(1000);
        Mouse::Scroll(test.direction, test.amount, true);
        EXPECT_EQ(ButtonSequence(TakeEvents()), test.expected);
    }

    // Positive vertical amounts use button 4 and negative ones button 5; positive horizontal
    // amounts use 6 and negative ones 7; the magnitude is the number of steps.
    INSTANTIATE_TEST_SUITE_P(
        Cases, MouseScrollTest,
        ::testing::Values(ScrollCase{"Up", MouseWheelDirection::Vertical, 2, {4, -4, 4, -4}},
                          ScrollCase{"Down", MouseWheelDirection::Vertical, -3, {5, -5, 5, -5, 5, -5}},
                          ScrollCase{"Left", MouseWheelDirection::Horizontal, 2, {6, -6, 6, -6}},
                          ScrollCase{"Right", MouseWheelDirection::Horizontal, -1, {7, -7}},
                          ScrollCase{"Nothing", MouseWheelDirection::Vertical, 0, {}}),
        [](const ::testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

    TEST_F(MouseTest, TimedScrollCarriesTheFractionToTheNextStep)
    {
        // A remainingDelta of 2.5 in steps of 1.0 gives two whole steps; the leftover half then
        // waits in carry for one update before the final step.
        MouseScrollContext context;
        context.direction = MouseWheelDirection::Vertical;
        context.remainingDelta = 2.5;
        context.stepDelta = 1.0;
        context.carry = 0.0;
        context.sign = 1;

        const std::vector<std::vector<int>> expected = {{4, -4}, {4, -4}, {}, {4, -4}};
        for (std::size_t step = 0; step < expected.size(); ++step)
        {
            // Update reports completion only on the fourth call, index 3.
            EXPECT_EQ(Mouse::Update(context), step + 1 == expected.size()) << step;
            EXPECT_EQ(ButtonSequence(TakeEvents()), expected[step]) << step;
            if (step == 2)
            {
                // After the call that sends nothing, the leftover half step sits in carry.
                EXPECT_DOUBLE_EQ(context.carry, 0.5);
            }
        }
        // The final step overshoots the 2.5 total by half a step, leaving -0.5, and uses up the
        // carry.
        EXPECT_DOUBLE_EQ(context.remainingDelta, -0.5);
        EXPECT_DOUBLE_EQ(context.carry, 0.0);
    }

    TEST_F(MouseTest, TimedScrollWithNegativeSignScrollsTheOtherWay)
    {
        // A negative sign turns vertical steps into button 5 and horizontal ones into button 7.
        const std::pair<MouseWheelDirection, std::vector<int>> cases[] = {
            {MouseWheelDirection::Vertical, {5, -5, 5, -5}},
            {MouseWheelDirection::Horizontal, {7, -7, 7, -7}},
        };
        for (const auto& [direction, expected] : cases)
        {
            SCOPED_TRACE(static_cast<int>(direction));
            MouseScrollContext context;
            context.direction = direction;
            context.remainingDelta = 2.0;
            // A step larger than the remaining delta still finishes in one call, sending two steps
            // and leaving exactly zero.
            context.stepDelta = 5.0;
            context.sign = -1;
            EXPECT_TRUE(Mouse::Update(context));
            EXPECT_EQ(ButtonSequence(TakeEvents()), expected);
            EXPECT_DOUBLE_EQ(context.remainingDelta, 0.0);
        }
    }

    TEST_F(MouseTest, TimedMoveStepsTowardsTheTargetAndLandsOnIt)
    {
        // The pointer starts away from startPosition, so the positions below show the move
        // interpolates from startPosition and not from the pointer's place.
        Mouse::SetPosition({10, 10});
        MouseMoveContext context;
        // 250 ms per update over a 1 s duration: each call covers a quarter of the 100-pixel
        // distance, so x goes 125, 150, 175, then 200.
        context.timeSinceLastUpdate = std::chrono::milliseconds(250);
        context.duration = std::chrono::seconds(1);
        context.startPosition = {100, 300};
        context.targetPosition = {200, 300};

        for (int x : {125, 150, 175})
        {
            EXPECT_FALSE(Mouse::Update(context));
            EXPECT_EQ(Pointer(), (AbsolutePosition{x, 300}));
        }
        EXPECT_TRUE(Mouse::Update(context));
        EXPECT_EQ(Pointer(), (AbsolutePosition{200, 300}));
        // timePastBy adds up the four updates of 250 ms.
        EXPECT_EQ(context.timePastBy, std::chrono::seconds(1));

        // At the target: done at once, without moving or taking time.
        TakeEvents();
        // A repeat call at the target: timePastBy stays at 1 s and no event follows.
        EXPECT_TRUE(Mouse::Update(context));
        EXPECT_EQ(context.timePastBy, std::chrono::seconds(1));
        EXPECT_TRUE(TakeEvents().empty());
    }

    TEST_F(MouseTest, WithoutADisplayPointerEachCallUsesAConnectionOfItsOwn)
    {
        // With a null display pointer, every call below opens and closes a connection of its own
        // to the default display.
        s_application.m_display = nullptr;
        // Counted before any call, so a connection a call left open would show as a higher count
        // at the end.
        const std::size_t descriptors = CountOpenDescriptors();

        Mouse::SetPosition({321, 123});
        AbsolutePosition position;
        EXPECT_TRUE(Mouse::GetCurrentPosition(position));
        EXPECT_EQ(position, (AbsolutePosition{321, 123}));
        EXPECT_EQ(Mouse::ButtonEvent(MouseButton::Left, s_click, 1), 1u);
        Mouse::Scroll(MouseWheelDirection::Vertical, 1, false);

        const std::vector<RawInputEvent> events = TakeEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().type, XI_RawMotion);
        // The motion from SetPosition comes first, then a left click and one upward wheel step.
        EXPECT_EQ(ButtonSequence(events), (std::vector<int>{1, -1, 4, -4}));
        EXPECT_EQ(CountOpenDescriptors(), descriptors);
    }

    TEST_F(MouseTest, WithANullDisplayHandleNothingHappens)
    {
        Mouse::SetPosition({500, 500});
        TakeEvents();
        // A null handle: every mouse function must report failure and send nothing.
        m_handle = nullptr;

        CallEveryFunctionUnreached();

        EXPECT_TRUE(TakeEvents().empty());
        // The pointer still sits where it was put before the handle was cleared.
        EXPECT_EQ(Pointer(), (AbsolutePosition{500, 500}));
    }

    // Without a display pointer each call opens its own connection; when that fails, the
    // call does nothing.
    TEST_F(MouseTest, WithoutADisplayPointerAndNoReachableServerNothingHappens)
    {
        Mouse::SetPosition({500, 500});
        TakeEvents();
        s_application.m_display = nullptr;
        // An empty DISPLAY makes opening the default display fail.
        setenv("DISPLAY", "", 1);

        CallEveryFunctionUnreached();
        // A timed move reads the pointer as (0, 0), away from its target: not finished.
        MouseMoveContext move;
        move.duration = std::chrono::seconds(1);
        move.targetPosition = {30, 30};
        EXPECT_FALSE(Mouse::Update(move));

        // Restores the default display so the checks below can reach the server.
        Server().UseAsDefault();
        EXPECT_TRUE(TakeEvents().empty());
        EXPECT_EQ(Pointer(), (AbsolutePosition{500, 500}));
    }

    // An assertion writes its dump into the working folder when no user folder is known.
    class MouseDeathTest : public ::testing::Test
    {
    protected:
        // The chdir result is dropped; the (void)! form silences the unused-result warning that a
        // plain (void) cast does not.
        void EnterTemporaryFolder() { (void)!chdir(m_folder.GetPath().c_str()); }

        Tests::TempFolder m_folder;
    };

    TEST_F(MouseDeathTest, TimedScrollInAnUnknownDirectionIsABrokenInvariant)
    {
        ::Display* none = nullptr;
        // Runs in the death test's child: it moves into the temporary folder so the dump lands
        // there, and points the display at a null handle before calling Update.
        const auto scrollIn = [&](std::uint8_t direction) {
            EnterTemporaryFolder();
            s_application.m_display = &none;
            MouseScrollContext context;
            context.direction = MouseWheelDirection{direction};
            context.stepDelta = 1.0;
            Mouse::Update(context);
        };
        // Directions 0 and 3 lie outside the declared ones, and each trips a different assertion
        // message.
        EXPECT_DEATH(scrollIn(0), "Assertion: false\\s+Message: Illegal switch case\\.");
        EXPECT_DEATH(scrollIn(3), "Assertion: false\\s+Message: Implementation of case directive is missing\\.");
    }

    // A server without XTest: moves fall back to warping, buttons and wheel steps are not
    // implemented.
    class MouseWithoutXTestTest : public MouseTest
    {
    protected:
        // Starts the server with the XTEST extension disabled.
        Tests::XServerOptions GetServerOptions() const override { return {"1920x1080x24", {"-extension", "XTEST"}}; }

        // Runs `action` in a death test on a connection of the child's own: the parent's
        // connection must not see requests it did not send.
        void ExpectMissingImplementation(const std::function<void()>& action)
        {
            // Copied out before the death test, whose body may run in a child process.
            const std::string displayName = Server().GetDisplayName();
            const std::string folder = m_folder.GetPath();
            EXPECT_DEATH(
                {
                    (void)!chdir(folder.c_str());
                    m_handle = XOpenDisplay(displayName.c_str());
                    action();
                },
                "Assertion: false\\s+Message: Implementation is missing\\.");
        }

        Tests::TempFolder m_folder;
    };

    TEST_F(MouseWithoutXTestTest, SetPositionWarpsThePointer)
    {
        // Confirms the server really lacks XTest before the test relies on the warp fallback.
        EXPECT_FALSE(Helpers::X11HasTestExtension(*m_handle));
        Mouse::SetPosition({700, 50});
        EXPECT_EQ(Pointer(), (AbsolutePosition{700, 50}));
        // A warp is no device motion.
        EXPECT_TRUE(TakeEvents().empty());
    }

    TEST_F(MouseWithoutXTestTest, ButtonsAndWheelStepsEndInTheAssertion)
    {
        ExpectMissingImplementation([] { Mouse::ButtonEvent(MouseButton::Left, s_click, 1); });
        // The check comes before the count is looked at.
        ExpectMissingImplementation([] { Mouse::ButtonEvent(MouseButton::Left, s_click, 0); });
        // Wheel steps end in the same assertion as buttons.
        ExpectMissingImplementation([] { Mouse::Scroll(MouseWheelDirection::Vertical, 1, false); });
    }
}
