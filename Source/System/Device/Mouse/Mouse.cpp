#include "System/Device/Mouse/Mouse.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

#include <algorithm>
#include <climits>
#include <iterator>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Mouse
{
    namespace
    {
        // X numbers the buttons left 1, middle 2, right 3; unknown buttons act as the left one.
        constexpr unsigned s_xButtons[] = {1, 1, 2, 3};
        // Wheel steps are buttons in X: up, down, left, right.
        constexpr unsigned s_xWheelUp = 4;
        constexpr unsigned s_xWheelDown = 5;
        constexpr unsigned s_xWheelLeft = 6;
        constexpr unsigned s_xWheelRight = 7;

        unsigned Magnitude(int amount)
        {
            return amount < 0 ? 0u - static_cast<unsigned>(amount) : static_cast<unsigned>(amount);
        }

        // Truncates toward zero; values beyond the 32-bit range are held at its ends (kept
        // symmetric, so that a change of sign cannot overflow).
        std::int32_t Truncate(double value)
        {
            if (value != value)
            {
                return 0;
            }
            return static_cast<std::int32_t>(std::clamp(value, -double{INT32_MAX}, double{INT32_MAX}));
        }
    }

    int Mouse::s_delay = 10;

    int Mouse::GetDelay()
    {
        return s_delay;
    }

    void Mouse::SetDelay(int milliseconds)
    {
        s_delay = milliseconds;
    }

    void Mouse::SetPosition(AbsolutePosition position)
    {
        SetPositionPlatform(position);
    }

    void Mouse::Move(AbsolutePosition position)
    {
        SetPosition(position);
    }

    bool Mouse::GetCurrentPosition(AbsolutePosition& out)
    {
        return GetCurrentPositionPlatform(out);
    }

    unsigned Mouse::ButtonEvent(Types::EnumValue<MouseButton> button, Types::EnumFlags<MouseButtonEvent> events,
                                unsigned count)
    {
        const auto value = button.GetValue();
        const unsigned xButton = value < std::size(s_xButtons) ? s_xButtons[value] : s_xButtons[1];
        return ButtonEventPlatform(xButton, events.IsSet(MouseButtonEvent::Press),
                                   events.IsSet(MouseButtonEvent::Release), count);
    }

    void Mouse::Scroll(Types::EnumValue<MouseWheelDirection> direction, int amount, bool)
    {
        const bool vertical = direction.Get() == MouseWheelDirection::Vertical;
        const unsigned xButton = vertical ? (amount >= 0 ? s_xWheelUp : s_xWheelDown)
                                          : (amount >= 0 ? s_xWheelLeft : s_xWheelRight);
        ScrollPlatform(xButton, Magnitude(amount));
    }

    bool Mouse::Update(MouseScrollContext& context)
    {
        const double steps = std::min(context.remainingDelta, context.stepDelta) + context.carry;
        const std::int32_t whole = Truncate(steps);
        ORVIA_LOG(System, Debug, "Mouse scroll update. Params: { delta: ", whole * context.sign,
                  ", remaining delta: ", context.remainingDelta, " }");
        Scroll(context.direction, whole * context.sign, context.flag);

        const std::int32_t scrolled = whole * context.sign * context.sign;
        context.remainingDelta -= scrolled;
        context.carry = steps - scrolled;
        if (context.remainingDelta > 0)
        {
            return false;
        }
        switch (static_cast<std::uint8_t>(context.direction))
        {
        case static_cast<std::uint8_t>(MouseWheelDirection::Vertical):
            ORVIA_LOG(System, Debug, "Mouse scroll update finished vertical scroll.");
            return true;
        case static_cast<std::uint8_t>(MouseWheelDirection::Horizontal):
            ORVIA_LOG(System, Debug, "Mouse scroll update finished horizontal scroll.");
            return true;
        case 0:
            ORVIA_ASSERT(false, "Illegal switch case.");
            return true;
        default:
            ORVIA_ASSERT(false, "Implementation of case directive is missing.");
            return true;
        }
    }

    bool Mouse::Update(MouseMoveContext& context)
    {
        AbsolutePosition current;
        GetCurrentPosition(current);
        if (current == context.targetPosition)
        {
            ORVIA_LOG(System, Debug, "Mouse move update done");
            return true;
        }

        context.timePastBy += context.timeSinceLastUpdate;
        if (context.timePastBy >= context.duration)
        {
            ORVIA_LOG(System, Debug, "Mouse move done with offset to the target position. Params: {",
                      " TimeSinceLastUpdate:'", context.timeSinceLastUpdate.count(), "ns'", " TimePastBy:'",
                      context.timePastBy.count(), "ns'", " Position:'", current.x, ",", current.y, "'", " }");
            SetPosition(context.targetPosition);
            return true;
        }

        const double factor =
            static_cast<double>(context.timePastBy.count()) / static_cast<double>(context.duration.count());
        const AbsolutePosition& start = context.startPosition;
        const AbsolutePosition& target = context.targetPosition;
        const std::int32_t dx = Truncate((static_cast<double>(target.x) - start.x) * factor);
        const std::int32_t dy = Truncate((static_cast<double>(target.y) - start.y) * factor);
        const AbsolutePosition next{start.x + dx, start.y + dy};
        ORVIA_LOG(System, Debug, "Mouse move update. Params: {", " TimePastBy: '", context.timePastBy.count(), "ns'",
                  " TimeFactor: '", factor, "'", " Position: '", next.x, ", ", next.y, "'", " TravelPosition: '", dx,
                  ", ", dy, "'", " }");
        Move(next);
        return false;
    }
}
