#pragma once

#include <cstdint>

namespace Orvia::System::Device::Keyboard
{
    // The gadget keyboard's report descriptor. Input report 1, 8 bytes after the ID: the eight
    // modifier bits (Left Control to Right GUI, bit 0 first), then seven key slots holding
    // Keyboard/Keypad usages 0x00 to 0x65 (0 is an empty slot). No reserved byte, no LED report.
    class HIDKeyboard
    {
    public:
        // The function's report_length: the device node takes the ID byte and the 8 bytes of
        // the input report in one write, and the kernel cuts every write at this length.
        static constexpr int s_reportLength = 9;
        static constexpr std::uint8_t s_reportMap[39] = {
            0x05, 0x01,       // Usage Page (Generic Desktop)
            0x09, 0x06,       // Usage (Keyboard)
            0xA1, 0x01,       // Collection (Application)
            0x85, 0x01,       //   Report ID (1)
            0x05, 0x07,       //   Usage Page (Keyboard/Keypad)
            0x19, 0xE0,       //   Usage Minimum (Left Control)
            0x29, 0xE7,       //   Usage Maximum (Right GUI)
            0x15, 0x00,       //   Logical Minimum (0)
            0x25, 0x01,       //   Logical Maximum (1)
            0x75, 0x01,       //   Report Size (1)
            0x95, 0x08,       //   Report Count (8)
            0x81, 0x02,       //   Input (Data, Variable, Absolute): modifiers
            0x19, 0x00,       //   Usage Minimum (0x00)
            0x29, 0x65,       //   Usage Maximum (0x65)
            0x15, 0x00,       //   Logical Minimum (0)
            0x25, 0x65,       //   Logical Maximum (101)
            0x75, 0x08,       //   Report Size (8)
            0x95, 0x07,       //   Report Count (7)
            0x81, 0x00,       //   Input (Data, Array, Absolute): key slots
            0xC0,             // End Collection
        };
    };
}
