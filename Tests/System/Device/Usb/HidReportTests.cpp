/*
 * Checks the HID report descriptors of the keyboard, mouse and touchscreen in two ways: byte by
 * byte as items laid end to end, and through ReadLayout as the fields each report carries.
 * ExpectItems requires each expected item to begin where the previous one ended and the last to
 * end at the descriptor's size, so a byte added, dropped or moved anywhere fails. The layout tests
 * list every Field with values the descriptor items set, plus the total bits per report kind and
 * ID.
 */
#include "System/Device/Usb/HidReportKeyboard.hpp"
#include "System/Device/Usb/HidReportMouse.hpp"
#include "System/Device/Usb/HidReportTouchscreen.hpp"

#include "System/Device/Usb/HidDescriptorReader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        // One short item as the descriptor tables list it: where it starts and its bytes.
        struct Item
        {
            std::size_t offset;
            std::vector<std::uint8_t> bytes;
        };

        // ASSERT failures return from this helper alone, stopping the walk before a later item is
        // compared.
        void ExpectItems(Descriptor descriptor, const std::vector<Item>& items)
        {
            std::size_t end = 0;
            for (const Item& item : items)
            {
                ASSERT_EQ(item.offset, end) << "the items follow one another";
                // Guards the iterator arithmetic below, so an item running past the end is
                // reported instead of being read beyond the descriptor.
                ASSERT_LE(item.offset + item.bytes.size(), descriptor.size());
                EXPECT_EQ(std::vector<std::uint8_t>(descriptor.begin() + item.offset,
                                                    descriptor.begin() + item.offset + item.bytes.size()),
                          item.bytes)
                    << "item at " << item.offset;
                end = item.offset + item.bytes.size();
            }
            EXPECT_EQ(end, descriptor.size()) << "nothing after the last item";
        }

        TEST(HidDescriptorTest, KeyboardItems)
        {
            const Descriptor keyboard(System::Device::Keyboard::HIDKeyboard::s_reportMap);
            // 39 bytes is where the last item, 0xC0 at offset 38, ends, and ExpectItems checks
            // this again.
            EXPECT_EQ(keyboard.size(), 39u);
            ExpectItems(keyboard, {{0, {0x05, 0x01}},  {2, {0x09, 0x06}},  {4, {0xA1, 0x01}},  {6, {0x85, 0x01}},
                                   {8, {0x05, 0x07}},  {10, {0x19, 0xE0}}, {12, {0x29, 0xE7}}, {14, {0x15, 0x00}},
                                   {16, {0x25, 0x01}}, {18, {0x75, 0x01}}, {20, {0x95, 0x08}}, {22, {0x81, 0x02}},
                                   {24, {0x19, 0x00}}, {26, {0x29, 0x65}}, {28, {0x15, 0x00}}, {30, {0x25, 0x65}},
                                   {32, {0x75, 0x08}}, {34, {0x95, 0x07}}, {36, {0x81, 0x00}}, {38, {0xC0}}});
        }

        TEST(HidDescriptorTest, MouseItems)
        {
            const Descriptor mouse(System::Device::Mouse::HIDMouse::s_reportMap);
            EXPECT_EQ(mouse.size(), 80u);
            // Most items take two bytes, but the three-byte items at 42 and 65 push the following
            // starts to 45 and 68.
            ExpectItems(mouse, {{0, {0x05, 0x01}},       {2, {0x09, 0x02}},  {4, {0xA1, 0x01}},  {6, {0x85, 0x02}},
                                {8, {0x09, 0x01}},       {10, {0xA1, 0x00}}, {12, {0x05, 0x09}}, {14, {0x19, 0x01}},
                                {16, {0x29, 0x05}},      {18, {0x15, 0x00}}, {20, {0x25, 0x01}}, {22, {0x75, 0x01}},
                                {24, {0x95, 0x05}},      {26, {0x81, 0x02}}, {28, {0x95, 0x01}}, {30, {0x75, 0x03}},
                                {32, {0x81, 0x03}},      {34, {0x05, 0x01}}, {36, {0x09, 0x30}}, {38, {0x09, 0x31}},
                                {40, {0x15, 0x00}},      {42, {0x26, 0xFF, 0x7F}},               {45, {0x75, 0x10}},
                                {47, {0x95, 0x02}},      {49, {0x81, 0x02}}, {51, {0x09, 0x38}}, {53, {0x15, 0x81}},
                                {55, {0x25, 0x7F}},      {57, {0x75, 0x08}}, {59, {0x95, 0x01}}, {61, {0x81, 0x06}},
                                {63, {0x05, 0x0C}},      {65, {0x0A, 0x38, 0x02}},               {68, {0x15, 0x81}},
                                {70, {0x25, 0x7F}},      {72, {0x75, 0x08}}, {74, {0x95, 0x01}}, {76, {0x81, 0x06}},
                                {78, {0xC0}},            {79, {0xC0}}});
        }

        TEST(HidDescriptorTest, TouchscreenItems)
        {
            const Descriptor touchscreen(System::Device::Display::HidTouchscreen::s_reportMap);
            // The five-byte item at 65 moves the next start to 70, and the 0x85 0xFE item at 88
            // begins the part the layout test reads as report 254 of kind 'F'.
            EXPECT_EQ(touchscreen.size(), 103u);
            ExpectItems(touchscreen,
                        {{0, {0x05, 0x0D}},  {2, {0x09, 0x04}},  {4, {0xA1, 0x01}},       {6, {0x85, 0x03}},
                         {8, {0x09, 0x22}},  {10, {0xA1, 0x02}}, {12, {0x09, 0x42}},      {14, {0x15, 0x00}},
                         {16, {0x25, 0x01}}, {18, {0x75, 0x01}}, {20, {0x95, 0x01}},      {22, {0x81, 0x02}},
                         {24, {0x09, 0x51}}, {26, {0x25, 0x7F}}, {28, {0x75, 0x07}},      {30, {0x95, 0x01}},
                         {32, {0x81, 0x02}}, {34, {0x09, 0x30}}, {36, {0x26, 0xFF, 0x00}}, {39, {0x75, 0x08}},
                         {41, {0x95, 0x01}}, {43, {0x81, 0x02}}, {45, {0x05, 0x01}},      {47, {0x09, 0x30}},
                         {49, {0x09, 0x31}}, {51, {0x26, 0xFF, 0x7F}},                    {54, {0x65, 0x00}},
                         {56, {0x75, 0x10}}, {58, {0x95, 0x02}}, {60, {0x81, 0x02}},      {62, {0xC0}},
                         {63, {0x05, 0x0D}}, {65, {0x27, 0xFF, 0xFF, 0x00, 0x00}},        {70, {0x75, 0x10}},
                         {72, {0x95, 0x01}}, {74, {0x09, 0x56}}, {76, {0x81, 0x02}},      {78, {0x09, 0x54}},
                         {80, {0x25, 0x7F}}, {82, {0x95, 0x01}}, {84, {0x75, 0x08}},      {86, {0x81, 0x02}},
                         {88, {0x85, 0xFE}}, {90, {0x05, 0x0D}}, {92, {0x09, 0x55}},      {94, {0x25, 0x02}},
                         {96, {0x75, 0x08}}, {98, {0x95, 0x01}}, {100, {0xB1, 0x02}},     {102, {0xC0}}});
        }

        TEST(HidReportLayoutTest, KeyboardReport)
        {
            const Layout layout = ReadLayout(System::Device::Keyboard::HIDKeyboard::s_reportMap);
            std::vector<Field> expected;
            for (unsigned bit = 0; bit < 8; ++bit) // Left Control ... Right GUI
            {
                // Each of the eight 1-bit fields sits at bit 0 to 7 with usage 0xE0 plus its bit,
                // matching the 0x19 0xE0 and 0x29 0xE7 items. The ID 1 is the byte after 0x85 at
                // offset 6.
                expected.push_back({'I', 1, bit, 1, 0x07, 0xE0 + bit, 0, 1, 0x02});
            }
            for (unsigned slot = 0; slot < 7; ++slot) // seven key slots, no reserved byte
            {
                // The last slot starts at bit 8 + 8 * 6 = 56 and ends at 64, which is the 8 * 8
                // bits expected for the report.
                expected.push_back({'I', 1, 8 + 8 * slot, 8, 0x07, 0x00, 0, 101, 0x00});
            }
            EXPECT_EQ(layout.fields, expected);
            // The map is keyed by report kind and ID, so a single entry means the descriptor gives
            // no other report.
            EXPECT_EQ(layout.bits, (std::map<std::pair<char, unsigned>, unsigned>{{{'I', 1}, 8 * 8}}))
                << "8 bytes after the ID, and no output report";
        }

        TEST(HidReportLayoutTest, MouseReport)
        {
            const Layout layout = ReadLayout(System::Device::Mouse::HIDMouse::s_reportMap);
            // 32767 is the item 0x26 0xFF 0x7F read little-endian, and usage 0x238 is 0x0A 0x38
            // 0x02. The -127 minimum is the byte 0x81 read as signed. The 3-bit field at bit 5
            // fills out the byte after the five 1-bit fields and carries the flags of its 0x81
            // 0x03 item.
            const std::vector<Field> expected = {
                {'I', 2, 0, 1, 0x09, 1, 0, 1, 0x02},
                {'I', 2, 1, 1, 0x09, 2, 0, 1, 0x02},
                {'I', 2, 2, 1, 0x09, 3, 0, 1, 0x02},
                {'I', 2, 3, 1, 0x09, 4, 0, 1, 0x02},
                {'I', 2, 4, 1, 0x09, 5, 0, 1, 0x02},
                {'I', 2, 5, 3, 0x09, 0, 0, 1, 0x03},
                {'I', 2, 8, 16, 0x01, 0x30, 0, 32767, 0x02},
                {'I', 2, 24, 16, 0x01, 0x31, 0, 32767, 0x02},
                {'I', 2, 40, 8, 0x01, 0x38, -127, 127, 0x06},
                {'I', 2, 48, 8, 0x0C, 0x238, -127, 127, 0x06},
            };
            EXPECT_EQ(layout.fields, expected);
            // The last field starts at bit 48 and is 8 bits wide, so the report ends at 56 bits, 7
            // bytes after the ID.
            EXPECT_EQ(layout.bits, (std::map<std::pair<char, unsigned>, unsigned>{{{'I', 2}, 7 * 8}}));
        }

        TEST(HidReportLayoutTest, TouchscreenReport)
        {
            const Layout layout = ReadLayout(System::Device::Display::HidTouchscreen::s_reportMap);
            // The 'F' field starts again at bit 0 because each report kind and ID is counted on
            // its own. The 65535 maximum comes from the five-byte item 0x27 0xFF 0xFF 0x00 0x00,
            // and the maximum of 2 from 0x25 0x02.
            const std::vector<Field> expected = {
                {'I', 3, 0, 1, 0x0D, 0x42, 0, 1, 0x02},       // Tip Switch
                {'I', 3, 1, 7, 0x0D, 0x51, 0, 127, 0x02},     // Contact Identifier
                {'I', 3, 8, 8, 0x0D, 0x30, 0, 255, 0x02},     // Tip Pressure
                {'I', 3, 16, 16, 0x01, 0x30, 0, 32767, 0x02}, // X
                {'I', 3, 32, 16, 0x01, 0x31, 0, 32767, 0x02}, // Y
                {'I', 3, 48, 16, 0x0D, 0x56, 0, 65535, 0x02}, // Scan Time
                {'I', 3, 64, 8, 0x0D, 0x54, 0, 127, 0x02},    // Contact Count
                {'F', 254, 0, 8, 0x0D, 0x55, 0, 2, 0x02},     // Contact Count Maximum
            };
            EXPECT_EQ(layout.fields, expected);
            // Report 3 ends at 64 + 8 = 72 bits, the 9 * 8 here, while report 254 holds only its
            // one 8-bit field.
            EXPECT_EQ(layout.bits, (std::map<std::pair<char, unsigned>, unsigned>{{{'I', 3}, 9 * 8}, {{'F', 254}, 8}}));
        }
    }
}
