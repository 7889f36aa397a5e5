#pragma once

#include <cstdint>

namespace Orvia::System::Device::Mouse
{
    // The gadget mouse's report descriptor. Input report 2, 7 bytes after the ID: buttons 1 to 5
    // in bits 0-4 (bits 5-7 constant), X and Y absolute from 0 to 32767 (16 bits each,
    // little-endian), then the wheel and AC Pan as signed relative steps from -127 to 127.
    class HIDMouse
    {
    public:
        // The function's report_length: the device node takes the ID byte and the 7 bytes of
        // the input report in one write, and the kernel cuts every write at this length.
        static constexpr int s_reportLength = 8;
        static constexpr std::uint8_t s_reportMap[80] = {
            0x05, 0x01,       // Usage Page (Generic Desktop)
            0x09, 0x02,       // Usage (Mouse)
            0xA1, 0x01,       // Collection (Application)
            0x85, 0x02,       //   Report ID (2)
            0x09, 0x01,       //   Usage (Pointer)
            0xA1, 0x00,       //   Collection (Physical)
            0x05, 0x09,       //     Usage Page (Button)
            0x19, 0x01,       //     Usage Minimum (1)
            0x29, 0x05,       //     Usage Maximum (5)
            0x15, 0x00,       //     Logical Minimum (0)
            0x25, 0x01,       //     Logical Maximum (1)
            0x75, 0x01,       //     Report Size (1)
            0x95, 0x05,       //     Report Count (5)
            0x81, 0x02,       //     Input (Data, Variable, Absolute): buttons
            0x95, 0x01,       //     Report Count (1)
            0x75, 0x03,       //     Report Size (3)
            0x81, 0x03,       //     Input (Constant, Variable, Absolute): padding
            0x05, 0x01,       //     Usage Page (Generic Desktop)
            0x09, 0x30,       //     Usage (X)
            0x09, 0x31,       //     Usage (Y)
            0x15, 0x00,       //     Logical Minimum (0)
            0x26, 0xFF, 0x7F, //     Logical Maximum (32767)
            0x75, 0x10,       //     Report Size (16)
            0x95, 0x02,       //     Report Count (2)
            0x81, 0x02,       //     Input (Data, Variable, Absolute): X, Y
            0x09, 0x38,       //     Usage (Wheel)
            0x15, 0x81,       //     Logical Minimum (-127)
            0x25, 0x7F,       //     Logical Maximum (127)
            0x75, 0x08,       //     Report Size (8)
            0x95, 0x01,       //     Report Count (1)
            0x81, 0x06,       //     Input (Data, Variable, Relative): wheel
            0x05, 0x0C,       //     Usage Page (Consumer)
            0x0A, 0x38, 0x02, //     Usage (AC Pan)
            0x15, 0x81,       //     Logical Minimum (-127)
            0x25, 0x7F,       //     Logical Maximum (127)
            0x75, 0x08,       //     Report Size (8)
            0x95, 0x01,       //     Report Count (1)
            0x81, 0x06,       //     Input (Data, Variable, Relative): horizontal scroll
            0xC0,             //   End Collection
            0xC0,             // End Collection
        };
    };
}
