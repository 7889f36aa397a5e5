/*
 * Checks WideToUtf8 and Utf8ToWide against each other on code points at the edge of each encoded
 * length. It also checks that invalid input on either side becomes U+FFFD rather than being
 * dropped. Several cases put a code point above 0xFFFF into a single wchar_t, so they rely on a
 * 32-bit wchar_t.
 */
#include "System/Utilities/WideString.hpp"

#include <gtest/gtest.h>

#include <string>

namespace
{
    using namespace Orvia::System::Utilities;

    TEST(WideString, ConvertsEveryCodePointBothWays)
    {
        struct Case
        {
            std::wstring wide;
            std::string utf8;
        };
        // The pairs sit on length boundaries: 0x7F and 0x80 split the one- and two-byte forms,
        // 0x7FF and 0x800 split two and three, and 0xFFFF and 0x10000 split three and four.
        // 0x10FFFF is the highest code point.
        const Case cases[] = {
            {L"", ""},
            {L"Logs", "Logs"},
            {std::wstring(1, L'\0'), std::string(1, '\0')},
            {L"\x7F\x80", "\x7F\xC2\x80"},
            {L"\x7FF\x800", "\xDF\xBF\xE0\xA0\x80"},
            {L"Gr\xFC\xDF" L"e \x20AC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
            {L"\xFFFF\x10000", "\xEF\xBF\xBF\xF0\x90\x80\x80"},
            {L"\x1F600\x10FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << testing::PrintToString(c.utf8);
            EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << testing::PrintToString(c.utf8);
        }
    }

    TEST(WideString, WideCharactersThatAreNoCodePointBecomeTheReplacementCharacter)
    {
        // Both surrogate values and 0x110000, one past the highest code point, each become one EF
        // BF BD sequence.
        const std::wstring wide{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                                static_cast<wchar_t>(0x110000), L'b'};
        EXPECT_EQ(WideToUtf8(wide), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b");
    }

    // Each byte that starts no well-formed sequence stands for one replacement character, and
    // the conversion goes on after it.
    TEST(WideString, MalformedUtf8BecomesTheReplacementCharacter)
    {
        struct Case
        {
            const char* name;
            std::string utf8;
            std::wstring wide;
        };
        // Overlong forms, encoded surrogates and values past U+10FFFF are rejected byte by byte,
        // so a rejected three-byte form gives three replacement characters rather than one.
        const Case cases[] = {
            {"lone continuation byte", "a\x80" "b", L"a\xFFFD" L"b"},
            {"byte that never leads", "\xF8\xFF", L"\xFFFD\xFFFD"},
            {"sequence cut off by the end", "a\xE2\x82", L"a\xFFFD\xFFFD"},
            {"lead without its continuation", "\xC3" "A", L"\xFFFD" L"A"},
            {"overlong NUL", "\xC0\x80", L"\xFFFD\xFFFD"},
            {"overlong three bytes", "\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},
            {"encoded surrogate", "\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},
            {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.name;
        }
    }
}
