#pragma once

#include <cstdint>

namespace Orvia::System::Device::Display
{
    // The gadget touchscreen's report descriptor. Input report 3, one contact per report, 9 bytes
    // after the ID: Tip Switch (bit 0) and Contact Identifier (bits 1-7), Tip Pressure, X and Y
    // absolute from 0 to 32767 without unit, Scan Time (16 bits) and Contact Count. Feature
    // report 254 holds Contact Count Maximum (0 to 2).
    class HidTouchscreen
    {
    public:
        // The function's report_length: the device node takes the ID byte and the 9 bytes of
        // the input report in one write, and the kernel cuts every write at this length.
        static constexpr int s_reportLength = 10;
        static constexpr std::uint8_t s_reportMap[103] = {
            0x05, 0x0D,                   // Usage Page (Digitizers)
            0x09, 0x04,                   // Usage (Touch Screen)
            0xA1, 0x01,                   // Collection (Application)
            0x85, 0x03,                   //   Report ID (3)
            0x09, 0x22,                   //   Usage (Finger)
            0xA1, 0x02,                   //   Collection (Logical)
            0x09, 0x42,                   //     Usage (Tip Switch)
            0x15, 0x00,                   //     Logical Minimum (0), kept by every later field
            0x25, 0x01,                   //     Logical Maximum (1)
            0x75, 0x01,                   //     Report Size (1)
            0x95, 0x01,                   //     Report Count (1)
            0x81, 0x02,                   //     Input (Data, Variable, Absolute)
            0x09, 0x51,                   //     Usage (Contact Identifier)
            0x25, 0x7F,                   //     Logical Maximum (127)
            0x75, 0x07,                   //     Report Size (7)
            0x95, 0x01,                   //     Report Count (1)
            0x81, 0x02,                   //     Input (Data, Variable, Absolute)
            0x09, 0x30,                   //     Usage (Tip Pressure)
            0x26, 0xFF, 0x00,             //     Logical Maximum (255)
            0x75, 0x08,                   //     Report Size (8)
            0x95, 0x01,                   //     Report Count (1)
            0x81, 0x02,                   //     Input (Data, Variable, Absolute)
            0x05, 0x01,                   //     Usage Page (Generic Desktop)
            0x09, 0x30,                   //     Usage (X)
            0x09, 0x31,                   //     Usage (Y)
            0x26, 0xFF, 0x7F,             //     Logical Maximum (32767)
            0x65, 0x00,                   //     Unit (none)
            0x75, 0x10,                   //     Report Size (16)
            0x95, 0x02,                   //     Report Count (2)
            0x81, 0x02,                   //     Input (Data, Variable, Absolute)
            0xC0,                         //   End Collection
            0x05, 0x0D,                   //   Usage Page (Digitizers)
            0x27, 0xFF, 0xFF, 0x00, 0x00, //   Logical Maximum (65535)
            0x75, 0x10,                   //   Report Size (16)
            0x95, 0x01,                   //   Report Count (1)
            0x09, 0x56,                   //   Usage (Scan Time)
            0x81, 0x02,                   //   Input (Data, Variable, Absolute)
            0x09, 0x54,                   //   Usage (Contact Count)
            0x25, 0x7F,                   //   Logical Maximum (127)
            0x95, 0x01,                   //   Report Count (1)
            0x75, 0x08,                   //   Report Size (8)
            0x81, 0x02,                   //   Input (Data, Variable, Absolute)
            0x85, 0xFE,                   //   Report ID (254)
            0x05, 0x0D,                   //   Usage Page (Digitizers)
            0x09, 0x55,                   //   Usage (Contact Count Maximum)
            0x25, 0x02,                   //   Logical Maximum (2)
            0x75, 0x08,                   //   Report Size (8)
            0x95, 0x01,                   //   Report Count (1)
            0xB1, 0x02,                   //   Feature (Data, Variable, Absolute)
            0xC0,                         // End Collection
        };
    };
}
