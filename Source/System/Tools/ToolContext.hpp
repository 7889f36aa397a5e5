#pragma once

#include "System/Device/Display/DisplayID.hpp"
#include "System/Device/Keyboard/Key.hpp"
#include "System/Device/Mouse/Position.hpp"

#include <cstdint>

namespace Orvia::System::Tools
{
    enum class ToolEventType : std::uint8_t
    {
        None = 0,
        MouseMove = 1,
        MouseWheel = 2,
        MouseButton = 3,
        Key = 4,
    };

    // One input event handed to an interactive tool. Only the fields of the event's own type
    // are meaningful; the others keep whatever the sender left in them.
    struct ToolContext
    {
        ToolEventType type = ToolEventType::None;
        Device::Display::DisplayID displayId = Device::Display::NoDisplayID;
        // Root-window pixels; read for MouseMove and when a tool starts.
        Device::Mouse::AbsolutePosition position;
        // MouseButton: the event concerns the left button.
        bool leftButton = true;
        // MouseButton and Key: true on press, false on release.
        bool pressed = true;
        Device::Keyboard::Key key = Device::Keyboard::Key::Undefined;
        // MouseWheel: above 0 magnifies, below 0 reduces.
        float wheelDelta = 0.0f;
    };
}
