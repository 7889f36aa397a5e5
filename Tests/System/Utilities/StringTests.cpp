/*
 * Tests the String helpers: trimming, hex digits and pairs, Base64 decoding, conversion between
 * UTF-8 and UTF-16, and hex dumps. Inputs are copied by Exact into allocations of their exact
 * length, so a read past the length is caught under the address sanitizer. UTF-16 results are byte
 * strings of little-endian units, which the round-trip test joins back into char16_t.
 */
#include "System/Utilities/String.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    using Orvia::System::Utilities::String;
    using Bytes = std::vector<std::uint8_t>;

    Bytes BytesOf(const std::string& text)
    {
        return Bytes(text.begin(), text.end());
    }

    // A copy of `bytes` in an allocation of exactly that size, so that a read past the end
    // shows up under the address sanitizer.
    template <typename T>
    std::unique_ptr<T[]> Exact(const std::vector<T>& values)
    {
        auto copy = std::make_unique<T[]>(values.size());
        std::copy(values.begin(), values.end(), copy.get());
        return copy;
    }

    TEST(StringTrim, RemovesSetMembersFromBothEndsOnly)
    {
        struct Case
        {
            std::string text;
            const char* set;
            std::string expected;
        };
        // Trimming stops at the first character from each end that is not in the set, so the inner
        // blank of "a b" stays. An empty set changes nothing, and a text made only of set members
        // becomes empty.
        const Case cases[] = {
            {"  a b  ", " ", "a b"},   {"xyabcyx", "xy", "abc"}, {"xxxx", "xy", ""},
            {"abc", "", "abc"},        {"", " ", ""},            {"\"quoted\"\n", "\"\n", "quoted"},
            {"a  ", " ", "a"},         {"  a", " ", "a"},
        };
        for (const Case& c : cases)
        {
            std::string text = c.text;
            String::Trim(text, c.set);
            EXPECT_EQ(text, c.expected) << "'" << c.text << "' without '" << c.set << "'";
        }
    }

    TEST(StringHex, DigitsAndPairs)
    {
        struct DigitCase
        {
            char c;
            int value;
        };
        for (const DigitCase& c : {DigitCase{'0', 0}, DigitCase{'9', 9}, DigitCase{'a', 10}, DigitCase{'F', 15},
                                   DigitCase{'g', 0}, DigitCase{' ', 0}, DigitCase{'\0', 0}})
        {
            // Both letter cases are accepted, and any character that is not a hex digit gives 0.
            EXPECT_EQ(String::HexToByte(c.c), c.value) << c.c;
        }

        struct Case
        {
            std::string text;
            Bytes expected;
        };
        // Characters are read in pairs, high digit first. An odd final digit fills the high half,
        // so "A" gives 0xA0 and "0aF" gives 0x0A, 0xF0. A bad digit counts as 0, as "1g" giving
        // 0x10 shows, and n characters write (n + 1) / 2 bytes.
        const Case cases[] = {
            {"A", {0xA0}}, {"0aF", {0x0A, 0xF0}}, {"zz", {0x00}}, {"1g", {0x10}}, {"DEADbeef", {0xDE, 0xAD, 0xBE, 0xEF}},
            {"", {}},
        };
        for (const Case& c : cases)
        {
            // One guard byte after the expected output must stay untouched.
            Bytes output(c.expected.size() + 1, 0x5A);
            String::HexToBytes(c.text.data(), c.text.size(), output.data());
            EXPECT_EQ(Bytes(output.begin(), output.end() - 1), c.expected) << c.text;
            EXPECT_EQ(output.back(), 0x5A) << c.text;
        }
    }

    TEST(StringBase64, DecodesUpToTheFirstCharacterOutsideTheAlphabet)
    {
        struct Case
        {
            std::string text;
            std::string expected;
        };
        // Four characters give three bytes, and a final group of two or three gives one or two,
        // while a lone character gives none. '=', a line feed, '-', '_' and NUL end decoding, so
        // "TW\nFu" yields only the "M" from its first two characters.
        const Case cases[] = {
            {"TWFu", "Man"},
            {"TWE=", "Ma"},
            {"TQ==", "M"},
            {"TW\nFu", "M"},
            {std::string("T\x80WFu"), "Man"},
            {"TWFuTWE", "ManMa"},
            {"T", ""},
            {"TW-Fu", "M"},
            {"TW_Fu", "M"},
            {std::string("TW\0Fu", 5), "M"},
            {"+/+/", "\xFB\xFF\xBF"},
            {"", ""},
        };
        for (const Case& c : cases)
        {
            Bytes output;
            const auto exact = Exact(BytesOf(c.text));
            const std::uint64_t size =
                String::Base64Decode(reinterpret_cast<const char*>(exact.get()), c.text.size(), output);
            EXPECT_EQ(output, BytesOf(c.expected)) << c.text;
            EXPECT_EQ(size, c.expected.size()) << c.text;
        }
    }

    TEST(StringBase64, AppendsToWhatTheOutputHolds)
    {
        Bytes output{1, 2};
        // The return value is the output's total size, 2 kept bytes plus 3 decoded, not just the
        // count that was added.
        EXPECT_EQ(String::Base64Decode("TWFu", 4, output), 5U);
        EXPECT_EQ(output, (Bytes{1, 2, 'M', 'a', 'n'}));
    }

    TEST(StringUtf8ToUtf16, ConvertsAndStopsAtMalformedInput)
    {
        struct Case
        {
            Bytes input;
            Bytes expected;
        };
        // U+1F600 from four bytes becomes the units D83D and DE00, written low byte first.
        // Decoding stops at the first malformed or cut-off sequence and keeps what came before, so
        // "A", 0x80, "B" gives only the "A".
        const Case cases[] = {
            {{'A'}, {0x41, 0x00}},
            {{0xC3, 0xA9}, {0xE9, 0x00}},
            {{0xE2, 0x82, 0xAC}, {0xAC, 0x20}},
            {{0xF0, 0x9F, 0x98, 0x80}, {0x3D, 0xD8, 0x00, 0xDE}},
            {{'A', 0x80, 'B'}, {0x41, 0x00}},
            {{0xC3, 0x41}, {}},
            {{0xC0, 0x80}, {0x00, 0x00}},
            {{0xED, 0xA0, 0x80}, {0x00, 0xD8}},
            {{0x00, 'A'}, {0x00, 0x00, 0x41, 0x00}},
            {{'A', 0xF8, 'B'}, {0x41, 0x00}},
            {{'A', 0xFF}, {0x41, 0x00}},
            {{'A', 0xE2, 0x82}, {0x41, 0x00}},
            {{'A', 0xF0}, {0x41, 0x00}},
            {{0xE2, 0x82, 0xC0}, {}},
            // Past U+10FFFF the surrogate formula still applies.
            {{0xF7, 0xBF, 0xBF, 0xBF}, {0xBF, 0xDF, 0xFF, 0xDF}},
            {{}, {}},
        };
        for (const Case& c : cases)
        {
            const auto exact = Exact(c.input);
            const std::string result = String::Utf8ToUtf16(reinterpret_cast<const char*>(exact.get()), c.input.size());
            EXPECT_EQ(BytesOf(result), c.expected) << ::testing::PrintToString(c.input);
        }
    }

    TEST(StringUtf16ToUtf8, ConvertsEveryUnit)
    {
        struct Case
        {
            std::vector<char16_t> input;
            Bytes expected;
        };
        // A well-formed pair such as D83D, DE00 becomes the single four-byte sequence for U+1F600.
        // A low surrogate on its own is written as the three-byte form of its own value.
        const Case cases[] = {
            {{0x0041}, {0x41}},
            {{0x07FF}, {0xDF, 0xBF}},
            {{0x0800}, {0xE0, 0xA0, 0x80}},
            {{0xFFFF}, {0xEF, 0xBF, 0xBF}},
            {{0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
            {{0xDC00}, {0xED, 0xB0, 0x80}},
            {{0x0000}, {0x00}},
            {{0x0048, 0x00E9}, {0x48, 0xC3, 0xA9}},
            // A high surrogate always takes the next unit along.
            {{0xD800, 0x0041}, {0xE2, 0x91, 0x81}},
            {{0xDBFF, 0xFFFF}, {0xF4, 0x91, 0xBF, 0xBF}},
            // With nothing after it, it stands alone.
            {{0x0041, 0xD83D}, {0x41, 0xED, 0xA0, 0xBD}},
            {{}, {}},
        };
        for (const Case& c : cases)
        {
            const auto exact = Exact(c.input);
            const std::string result = String::Utf16ToUtf8(exact.get(), c.input.size());
            EXPECT_EQ(BytesOf(result), c.expected) << ::testing::PrintToString(c.input);
        }
    }

    TEST(StringUtf, RoundTripsWellFormedText)
    {
        const std::string text = "Grüße, €, 😀 und 日本";
        const std::string utf16 = String::Utf8ToUtf16(text.data(), text.size());
        std::vector<char16_t> units(utf16.size() / 2);
        for (std::size_t i = 0; i < units.size(); ++i)
        {
            // Each pair of bytes is one unit, low byte first.
            units[i] = static_cast<char16_t>(static_cast<std::uint8_t>(utf16[2 * i]) |
                                             (static_cast<std::uint8_t>(utf16[2 * i + 1]) << 8));
        }
        EXPECT_EQ(String::Utf16ToUtf8(units.data(), units.size()), text);
    }

    TEST(StringBytesToHex, DumpsLinesWithAndWithoutText)
    {
        struct Case
        {
            std::string bytes;
            std::uint64_t perLine;
            bool withText;
            std::string expected;
        };
        // Each byte becomes two uppercase hex digits and a space. After every perLine bytes, when
        // more bytes follow, a line feed ends the line. With withText it is preceded by a second
        // space and those bytes as characters, with '.' for bytes such as 0x00, 0x01 and 0x7F. The
        // last line never gets its text, even when it is full, as "Hell" shows.
        const Case cases[] = {
            {"Hello!", 4, true, "48 65 6C 6C  Hell\n6F 21 "},
            {"Hello!", 4, false, "48 65 6C 6C \n6F 21 "},
            {"Hell", 4, true, "48 65 6C 6C "},
            {"Hell", 4, false, "48 65 6C 6C "},
            {std::string("\x01\x7F ~", 4), 2, true, "01 7F  ..\n20 7E "},
            {std::string("\x00\xFF", 2), 1, true, "00  .\nFF "},
            {"", 4, true, ""},
        };
        for (const Case& c : cases)
        {
            const auto exact = Exact(BytesOf(c.bytes));
            EXPECT_EQ(String::BytesToHex(exact.get(), c.bytes.size(), c.perLine, c.withText), c.expected)
                << ::testing::PrintToString(c.bytes);
        }
    }
}
