#pragma once

#include "System/NativeDisplay.hpp"
#include "System/Device/Mouse/Position.hpp"
#include "System/Types/EnumFlags.hpp"
#include "System/Types/EnumValue.hpp"

#include <chrono>
#include <cstdint>

namespace Orvia::System::Device::Mouse
{
    enum class MouseButton : std::uint8_t
    {
        Left = 1,
        Middle = 2,
        Right = 3,
    };

    // Both flags together make a click.
    enum class MouseButtonEvent : std::uint8_t
    {
        Release = 1,
        Press = 2,
    };

    enum class MouseWheelDirection : std::uint8_t
    {
        Vertical = 1,
        Horizontal = 2,
    };

    // A pointer move spread over time; the caller owns it and sets `timeSinceLastUpdate`
    // before each `Mouse::Update`.
    struct MouseMoveContext
    {
        std::chrono::nanoseconds timeSinceLastUpdate{0};
        std::chrono::nanoseconds timePastBy{0};
        std::chrono::nanoseconds duration{0};
        AbsolutePosition startPosition;
        AbsolutePosition targetPosition;
    };

    // A scroll spread over time; each `Mouse::Update` scrolls at most `stepDelta` steps plus
    // the fraction carried over from the last one.
    struct MouseScrollContext
    {
        MouseWheelDirection direction = MouseWheelDirection::Vertical;
        double remainingDelta = 0.0;
        double carry = 0.0;
        double stepDelta = 0.0;
        std::int32_t sign = 1;
        bool flag = false;
    };

    // The X pointer: position, moves, buttons and wheel steps, through the XTest extension.
    // Every function uses the application's display connection; when the application holds
    // no pointer to a display handle, it opens one of its own for the call. Positions are
    // root-window pixels.
    class Mouse
    {
    public:
        static int GetDelay();
        static void SetDelay(int milliseconds);

        static void SetPosition(AbsolutePosition position);
        static void Move(AbsolutePosition position);
        // False when no display is available; `out` is then unchanged.
        static bool GetCurrentPosition(AbsolutePosition& out);

        // Sends `count` presses, releases or clicks, `GetDelay` milliseconds apart. Returns
        // `count`, or 0 when nothing was asked for or no display is available.
        static unsigned ButtonEvent(Types::EnumValue<MouseButton> button, Types::EnumFlags<MouseButtonEvent> events,
                                    unsigned count);
        // |amount| wheel steps; a negative amount scrolls down or left. `flag` means nothing on X.
        static void Scroll(Types::EnumValue<MouseWheelDirection> direction, int amount, bool flag);

        // One step of a timed scroll or move; true when it is finished.
        static bool Update(MouseScrollContext& context);
        static bool Update(MouseMoveContext& context);

    private:
        static void SetPositionPlatform(AbsolutePosition position);
        static bool GetCurrentPositionPlatform(AbsolutePosition& out);
        static unsigned ButtonEventPlatform(unsigned xButton, bool press, bool release, unsigned count);
        static void ScrollPlatform(unsigned xButton, unsigned steps);

        static int s_delay;
    };

    namespace Helpers
    {
        // Whether the server offers XTest; asked anew on every call.
        bool X11HasTestExtension(::Display& display);
    }
}
