#pragma once

#include "System/Device/Keyboard/Key.hpp"

#include <cstdint>

namespace Orvia::System::Desktop
{
    // What a window event reports. Value 6 is not used.
    enum class WindowEventType : std::uint8_t
    {
        Key = 1,
        PointerMove = 2,
        Wheel = 3,
        Button = 4,
        Shortcut = 5,
        Paint = 7,
    };

    // One input or paint event of a window, handed to its event callback. Every event starts
    // zeroed; only the fields of its type are set.
    struct WindowEvent
    {
        WindowEventType type{};
        // Key and Shortcut.
        Device::Keyboard::Key key = Device::Keyboard::Key::Undefined;
        // 1 for a press, 0 for a release; 1 in PointerMove and Paint.
        std::uint8_t pressed = 0;
        // Button: 1 left, 2 right, 3 middle.
        std::uint8_t button = 0;
        // PointerMove, in root-window pixels.
        std::int32_t x = 0;
        std::int32_t y = 0;
        // Shortcut.
        std::uint64_t code = 0;
        // Wheel: 1 one step up, -1 one step down, 0 sideways and other buttons.
        float wheelDelta = 0.0f;
    };
}
