/*
 * Checks GUID's text form and its parsing against fixed values, then round-trips freshly created
 * GUIDs. A GUID is held as two 64-bit halves, m_high and m_low. ToString prints them as braced
 * upper-case hex in 8-4-4-4-12 groups. TryParseFromString reads them back from a pointer and an
 * explicit length, with or without braces.
 */
#include "System/GUID.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
    using Orvia::System::GUID;

    // A fixed value shared by the text, parse, read-bound and comparison cases.
    constexpr GUID s_displayCache{0x2741C9268DCB47A2ULL, 0x9DE7F385B2457F35ULL};

    TEST(GUIDText, IsBracedUpperCaseGroups)
    {
        struct Case
        {
            GUID guid;
            const char* text;
        };
        // The last case traces the grouping: m_high 0x0123456789ABCDEF gives the first three
        // groups, 01234567, 89AB and CDEF. m_low 0xFEDCBA9876543210 gives the last two, FEDC and
        // BA9876543210. Leading zeros are kept in every group, as the second and third cases show.
        const Case cases[] = {
            {s_displayCache, "{2741C926-8DCB-47A2-9DE7-F385B2457F35}"},
            {GUID::Empty(), "{00000000-0000-0000-0000-000000000000}"},
            {GUID{0, 1}, "{00000000-0000-0000-0000-000000000001}"},
            {GUID{~0ULL, ~0ULL}, "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
            {GUID{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL}, "{01234567-89AB-CDEF-FEDC-BA9876543210}"},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(c.guid.ToString(), c.text);
        }
    }

    TEST(GUIDParse, AcceptsBothShapesInEitherCase)
    {
        struct Case
        {
            const char* text;
            GUID expected;
        };
        const Case cases[] = {
            {"2741c926-8DCB-47a2-9de7-F385B2457F35", s_displayCache},
            {"{2741C926-8DCB-47A2-9DE7-F385B2457F35}", s_displayCache},
            {"{2741c926-8dcb-47a2-9de7-f385b2457f35}", s_displayCache},
            {"00000000-0000-0000-0000-000000000001", GUID{0, 1}},
            {"{01234567-89AB-CDEF-FEDC-BA9876543210}", GUID{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL}},
        };
        for (const Case& c : cases)
        {
            // Seeded with {1, 1} rather than Empty, so the check below fails if a successful parse
            // left the output untouched.
            GUID parsed{1, 1};
            EXPECT_TRUE(GUID::TryParseFromString(c.text, std::strlen(c.text), parsed)) << c.text;
            EXPECT_EQ(parsed, c.expected) << c.text;
        }
    }

    TEST(GUIDParse, RejectsMalformedTextsWithTheNilGUID)
    {
        struct Case
        {
            std::string text;
            std::uint64_t length;
            bool wellFormed;
        };
        const std::string valid = "2741C926-8DCB-47A2-9DE7-F385B2457F35";
        // IsValidGuidFormat checks only the shape, while TryParseFromString also rejects the nil
        // GUID; in every case the output is reset to Empty. The given length, not the string size,
        // decides what is read. The first case passes braced text as 36 characters, so the parser
        // sees text that starts with a brace and rejects it.
        const Case cases[] = {
            {"{" + valid + "}", 36, false},                      // braced text given as 36 characters
            {"{" + valid + "x", 38, false},                      // no closing brace
            {"{" + valid, 37, false},                            // length 37
            {"(" + valid + ")", 38, false},                      // parentheses
            {"2741C926_8DCB-47A2-9DE7-F385B2457F35", 36, false}, // underscore for a dash
            {"2741C926-8DCB-47A2-9DE7-F385B2457F3g", 36, false}, // 'g' in a digit position
            {"g741C926-8DCB-47A2-9DE7-F385B2457F35", 36, false},
            {"2741C9268DCB47A29DE7F385B2457F35", 32, false},     // no dashes
            {" " + valid.substr(0, 35), 36, false},              // leading blank
            {"", 0, false},
            {"{00000000-0000-0000-0000-000000000000}", 38, true}, // well-formed but nil
            {"00000000-0000-0000-0000-000000000000", 36, true},
        };
        for (const Case& c : cases)
        {
            GUID parsed{1, 1};
            EXPECT_EQ(GUID::IsValidGuidFormat(c.text.data(), c.length), c.wellFormed) << c.text;
            EXPECT_FALSE(GUID::TryParseFromString(c.text.data(), c.length, parsed)) << c.text;
            EXPECT_EQ(parsed, GUID::Empty()) << c.text;
        }
    }

    TEST(GUIDParse, ReadsNothingPastTheGivenLength)
    {
        // The buffer continues with characters that would break the text if they were read.
        const char buffer[] = "2741C926-8DCB-47A2-9DE7-F385B2457F35}garbage";
        GUID parsed;
        EXPECT_TRUE(GUID::TryParseFromString(buffer, 36, parsed));
        EXPECT_EQ(parsed, s_displayCache);

        // Exactly 36 characters in an allocation of their own, without a terminating NUL.
        const auto exact = std::make_unique<char[]>(36);
        std::memcpy(exact.get(), buffer, 36);
        EXPECT_TRUE(GUID::TryParseFromString(exact.get(), 36, parsed));
        EXPECT_EQ(parsed, s_displayCache);
    }

    TEST(GUIDCreate, HasVersionAndVariantBitsAndRoundTrips)
    {
        std::set<std::string> texts;
        for (int i = 0; i < 20; ++i)
        {
            const GUID guid = GUID::Create();
            const std::string text = guid.ToString();
            ASSERT_EQ(text.size(), 38U);
            // The version nibble is bits 12 to 15 of m_high. It prints as text[15], the first
            // digit of the third group after the brace and two dashes. The top two bits of m_low
            // being binary 10 put the digit at text[20] in the range 8 to B.
            EXPECT_EQ((guid.m_high >> 12) & 0xF, 4U) << text;
            EXPECT_EQ(guid.m_low >> 62, 2U) << text;
            EXPECT_EQ(text[15], '4') << text;
            EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos) << text;

            GUID parsed;
            EXPECT_TRUE(GUID::TryParseFromString(text.data(), text.size(), parsed)) << text;
            EXPECT_EQ(parsed, guid) << text;
            // Skipping the brace and passing 36 characters parses the unbraced shape of the same
            // text.
            EXPECT_TRUE(GUID::TryParseFromString(text.data() + 1, 36, parsed)) << text;
            EXPECT_EQ(parsed, guid) << text;
            texts.insert(text);
        }
        EXPECT_EQ(texts.size(), 20U);
    }

    TEST(GUIDCompare, EqualWhenBothHalvesAre)
    {
        EXPECT_EQ(s_displayCache, (GUID{0x2741C9268DCB47A2ULL, 0x9DE7F385B2457F35ULL}));
        EXPECT_NE(s_displayCache, (GUID{0x2741C9268DCB47A2ULL, 0}));
        EXPECT_NE(s_displayCache, (GUID{0, 0x9DE7F385B2457F35ULL}));
        // A default-constructed GUID equals Empty.
        EXPECT_EQ(GUID(), GUID::Empty());
        EXPECT_TRUE(GUID::Empty().IsEmpty());
    }
}
