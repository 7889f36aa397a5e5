/*
 * Checks the JSON wrapper's parser against a table of rejected inputs and a set of accepted ones.
 * Each bad document is parsed both from a string and from a stream. Both must report the same stop
 * offset and message, and a string parse must also leave a fresh wrapper's document null. The
 * accepted cases pin down which number kind each parsed value carries, that string text ends at
 * its first NUL, how the nesting limit is counted, that a failed parse keeps the earlier value,
 * and which of two repeated keys a look-up finds.
 */
#include "System/Serialization/JsonWrapper.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sstream>
#include <string>

namespace Orvia::System::Serialization
{
    namespace
    {
        // One rejected input: the name the test is reported under, the text, the offset at which
        // parsing must stop and the message it must give.
        struct BadDocument
        {
            const char* name;
            std::string text;
            std::size_t offset;
            const char* message;
        };

        // Builds depth opening brackets followed by as many closing ones, so Nested(2) is "[[]]"
        // and the text nests exactly depth arrays.
        std::string Nested(std::size_t depth)
        {
            return std::string(depth, '[') + std::string(depth, ']');
        }

        // Rejected inputs, with where parsing stopped and the library's text for it.
        const BadDocument s_badDocuments[] = {
            {"Empty", "", 0, "The document is empty."},
            {"OnlySpaces", "  ", 2, "The document is empty."},
            {"OpenBrace", "{", 1, "Missing a name for object member."},
            {"TrailingValue", "{} a", 3, "The document root must not be followed by other values."},
            {"ByteOrderMark", "\xEF\xBB\xBF{}", 0, "Invalid value."},
            {"LineComment", "{} // note", 3, "The document root must not be followed by other values."},
            {"BlockComment", "/* note */ {}", 0, "Invalid value."},
            {"TrailingComma", "{\"a\": 1,}", 8, "Missing a name for object member."},
            {"TrailingCommaInArray", "[1,]", 3, "Invalid value."},
            {"SingleQuotes", "{'a': 1}", 1, "Missing a name for object member."},
            {"NaN", "[NaN]", 1, "Invalid value."},
            {"Infinity", "[Infinity]", 1, "Invalid value."},
            {"MissingColon", "{\"a\" 1}", 5, "Missing a colon after a name of object member."},
            {"UnclosedArray", "[1, 2", 5, "Missing a comma or ']' after an array element."},
            {"UnclosedString", "\"abc", 4, "Missing a closing quotation mark in string."},
            {"TwoRoots", "{}{}", 2, "The document root must not be followed by other values."},
            // An exponent near the smallest int: the parser's own conversion overflowed on it.
            {"ExponentNearTheSmallestInt", "[1.0000000001e-2147483639]", 1, JsonWrapper::s_numberOutOfRange},
            {"TooSmallForADouble", "{\"a\": -1e-400}", 6, JsonWrapper::s_numberOutOfRange},
            {"TooLargeForADouble", "[1000e306]", 1, JsonWrapper::s_numberOutOfRange},
            {"ExponentTooLarge", "[1e400]", 1, "Number too big to be stored in double."},
            {"NumberWithoutDigitsAfterThePoint", "[1.]", 3, "Miss fraction part in number."},
            {"OneLevelTooDeep", Nested(JsonWrapper::s_maxNestingDepth + 1), 1001, JsonWrapper::s_nestingTooDeep},
            {"HalfAMillionLevels", std::string(500000, '['), 1001, JsonWrapper::s_nestingTooDeep},
            {"HalfAMillionObjects", [] {
                 // Each level adds the five characters {"a": and closes nothing, so the limit is
                 // hit long before the text ends. The offsets 1001 and 5001 assume a limit of 1000
                 // levels: parsing stops just past the opening bracket that goes one deeper. That
                 // bracket sits at offset 1000 in the array entries and at 5 × 1000 = 5000 here,
                 // so these numbers must change with s_maxNestingDepth.
                 std::string text;
                 for (int level = 0; level < 500000; ++level)
                 {
                     text += "{\"a\":";
                 }
                 return text;
             }(),
             5 * 1000 + 1, JsonWrapper::s_nestingTooDeep},
        };

        // gtest finds this through argument-dependent lookup and prints a failing parameter by its
        // name instead of its text, which for the half-million-level entries runs to megabytes.
        void PrintTo(const BadDocument& value, std::ostream* stream)
        {
            *stream << value.name;
        }

        // Parameterized over s_badDocuments; each test reads its entry through GetParam().
        class JsonWrapperBadDocumentTest : public ::testing::TestWithParam<BadDocument>
        {
        };
    }

    TEST_P(JsonWrapperBadDocumentTest, TextFailsWithOffsetAndLibraryText)
    {
        JsonWrapper json;
        JsonParseError error;
        ASSERT_FALSE(json.Parse(GetParam().text, error));
        EXPECT_EQ(error.m_offset, GetParam().offset);
        EXPECT_EQ(error.m_message, GetParam().message);
        // The wrapper never parsed anything successfully, so this is its initial null document,
        // still in place after the failure.
        EXPECT_TRUE(json.GetDocument()->IsNull());
    }

    TEST_P(JsonWrapperBadDocumentTest, StreamFailsTheSameWay)
    {
        JsonWrapper json;
        JsonParseError error;
        // The stream sees the whole string; none of the table's entries holds an embedded NUL, so
        // both paths see the same text.
        std::istringstream stream(GetParam().text);
        ASSERT_FALSE(json.Parse(stream, error));
        EXPECT_EQ(error.m_offset, GetParam().offset);
        EXPECT_EQ(error.m_message, GetParam().message);
    }

    // Each entry's name becomes the test's name, so names must be unique and use only letters,
    // digits and underscores, which is all gtest accepts there.
    INSTANTIATE_TEST_SUITE_P(, JsonWrapperBadDocumentTest, ::testing::ValuesIn(s_badDocuments),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST(JsonWrapperTest, NewDocumentIsNull)
    {
        JsonWrapper json;
        // A fresh wrapper already has a document to point at; the other tests dereference it
        // without a check.
        ASSERT_NE(json.GetDocument(), nullptr);
        EXPECT_TRUE(json.GetDocument()->IsNull());
    }

    TEST(JsonWrapperTest, ParsesOneRootValueWithSurroundingWhitespace)
    {
        JsonWrapper json;
        JsonParseError error;
        // Spaces, tabs, carriage returns and newlines before and after the single root are all
        // skipped.
        ASSERT_TRUE(json.Parse(" \t\r\n{\"settings\": [1, \"two\", null]}\n", error));
        const auto& settings = (*json.GetDocument())["settings"];
        ASSERT_TRUE(settings.IsArray());
        EXPECT_EQ(settings.Size(), 3u);
        EXPECT_STREQ(settings[1].GetString(), "two");
    }

    // Integers keep the narrowest kind that holds them; everything else is a double.
    TEST(JsonWrapperTest, NumbersArriveAsNumbers)
    {
        struct Case
        {
            const char* text;
            const char* kind;
            double value;
        };
        // -0 arrives as the integer 0. 2147483648 is one past the largest int and so becomes
        // unsigned. 18446744073709551616 is one past the largest uint64 and so falls back to a
        // double. That row and the one before it both compare against the double 2^64, since
        // 18446744073709551615 has no exact double, so only the kind tells them apart.
        const Case cases[] = {
            {"0", "int", 0},
            {"-0", "int", 0},
            {"-2147483648", "int", -2147483648.0},
            {"2147483648", "unsigned", 2147483648.0},
            {"4294967296", "int64", 4294967296.0},
            {"-2147483649", "int64", -2147483649.0},
            {"18446744073709551615", "uint64", 18446744073709551615.0},
            {"18446744073709551616", "double", 18446744073709551616.0},
            {"1.5", "double", 1.5},
            {"-2.5E+3", "double", -2500.0},
            {"4.9e-324", "double", 4.9e-324},
            {"0e-99999999999", "double", 0.0},
            {"1.7976931348623157e308", "double", 1.7976931348623157e308},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            JsonWrapper json;
            JsonParseError error;
            // Wrapping the number in an array lets it be read back as element 0 of the root.
            ASSERT_TRUE(json.Parse(std::string("[") + c.text + "]", error)) << error.m_message;
            const rapidjson::Value& number = (*json.GetDocument())[0];
            ASSERT_TRUE(number.IsNumber());
            // IsDouble excludes every integer kind, so it goes first. A value that IsInt also
            // satisfies IsInt64 and, if non-negative, IsUint and IsUint64, so the narrower kinds
            // must be tested before the wider ones.
            const std::string kind = number.IsDouble()   ? "double"
                                     : number.IsInt()    ? "int"
                                     : number.IsUint()   ? "unsigned"
                                     : number.IsInt64()  ? "int64"
                                     : number.IsUint64() ? "uint64"
                                                         : "none";
            EXPECT_EQ(kind, c.kind);
            // GetDouble converts the integer kinds too, so one comparison serves every row.
            EXPECT_EQ(number.GetDouble(), c.value);
        }
    }

    TEST(JsonWrapperTest, TextEndsAtItsFirstNul)
    {
        JsonWrapper json;
        JsonParseError error;
        // The eleven-byte string holds a NUL right after the braces; the text parse stops there
        // and accepts {} without seeing the rest.
        EXPECT_TRUE(json.Parse(std::string("{}\0 garbage", 11), error));
        EXPECT_TRUE(json.GetDocument()->IsObject());
    }

    TEST(JsonWrapperTest, AcceptsNestingUpToTheLimit)
    {
        JsonWrapper json;
        JsonParseError error;
        // Exactly s_maxNestingDepth nested arrays is the deepest text accepted; the
        // OneLevelTooDeep entry shows that one more is rejected.
        ASSERT_TRUE(json.Parse(Nested(JsonWrapper::s_maxNestingDepth), error)) << error.m_message;
        EXPECT_TRUE(json.GetDocument()->IsArray());
    }

    TEST(JsonWrapperTest, DepthCountsOpenContainersOnly)
    {
        // Thousands of sibling arrays, each nested two deep, stay far below the limit.
        std::string text = "[";
        // Depth here never exceeds three, the outer array plus two per sibling. It falls back
        // after each sibling closes, so the 5000 containers opened in total do not count against
        // the limit.
        for (int index = 0; index < 5000; ++index)
        {
            text += index == 0 ? "[[]]" : ",[[]]";
        }
        text += "]";
        JsonWrapper json;
        JsonParseError error;
        EXPECT_TRUE(json.Parse(text, error)) << error.m_message;
    }

    TEST(JsonWrapperTest, FailedParseKeepsTheEarlierValue)
    {
        JsonWrapper json;
        JsonParseError error;
        ASSERT_TRUE(json.Parse("[1]", error));
        // After this failure the document still holds [1] from the earlier call, not null. The
        // null seen in the bad-document tests is only a fresh wrapper's initial value.
        ASSERT_FALSE(json.Parse("[", error));
        ASSERT_TRUE(json.GetDocument()->IsArray());
        EXPECT_EQ(json.GetDocument()->Size(), 1u);
    }

    TEST(JsonWrapperTest, RepeatedKeysKeepBoth)
    {
        // The first occurrence is the one a member look-up finds.
        JsonWrapper json;
        JsonParseError error;
        ASSERT_TRUE(json.Parse(R"({"a": 1, "a": 2})", error));
        EXPECT_EQ((*json.GetDocument())["a"].GetInt(), 1);
    }
}
