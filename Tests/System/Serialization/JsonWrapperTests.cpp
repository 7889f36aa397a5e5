#include "System/Serialization/JsonWrapper.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sstream>
#include <string>

namespace Orvia::System::Serialization
{
    namespace
    {
        struct BadDocument
        {
            const char* name;
            std::string text;
            std::size_t offset;
            const char* message;
        };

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
            {"OneLevelTooDeep", Nested(JsonWrapper::s_maxNestingDepth + 1), 1001, JsonWrapper::s_nestingTooDeep},
            {"HalfAMillionLevels", std::string(500000, '['), 1001, JsonWrapper::s_nestingTooDeep},
            {"HalfAMillionObjects", [] {
                 std::string text;
                 for (int level = 0; level < 500000; ++level)
                 {
                     text += "{\"a\":";
                 }
                 return text;
             }(),
             5 * 1000 + 1, JsonWrapper::s_nestingTooDeep},
        };

        void PrintTo(const BadDocument& value, std::ostream* stream)
        {
            *stream << value.name;
        }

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
        EXPECT_TRUE(json.GetDocument()->IsNull());
    }

    TEST_P(JsonWrapperBadDocumentTest, StreamFailsTheSameWay)
    {
        JsonWrapper json;
        JsonParseError error;
        std::istringstream stream(GetParam().text);
        ASSERT_FALSE(json.Parse(stream, error));
        EXPECT_EQ(error.m_offset, GetParam().offset);
        EXPECT_EQ(error.m_message, GetParam().message);
    }

    INSTANTIATE_TEST_SUITE_P(, JsonWrapperBadDocumentTest, ::testing::ValuesIn(s_badDocuments),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST(JsonWrapperTest, NewDocumentIsNull)
    {
        JsonWrapper json;
        ASSERT_NE(json.GetDocument(), nullptr);
        EXPECT_TRUE(json.GetDocument()->IsNull());
    }

    TEST(JsonWrapperTest, ParsesOneRootValueWithSurroundingWhitespace)
    {
        JsonWrapper json;
        JsonParseError error;
        ASSERT_TRUE(json.Parse(" \t\r\n{\"settings\": [1, \"two\", null]}\n", error));
        const auto& settings = (*json.GetDocument())["settings"];
        ASSERT_TRUE(settings.IsArray());
        EXPECT_EQ(settings.Size(), 3u);
        EXPECT_STREQ(settings[1].GetString(), "two");
    }

    TEST(JsonWrapperTest, TextEndsAtItsFirstNul)
    {
        JsonWrapper json;
        JsonParseError error;
        EXPECT_TRUE(json.Parse(std::string("{}\0 garbage", 11), error));
        EXPECT_TRUE(json.GetDocument()->IsObject());
    }

    TEST(JsonWrapperTest, AcceptsNestingUpToTheLimit)
    {
        JsonWrapper json;
        JsonParseError error;
        ASSERT_TRUE(json.Parse(Nested(JsonWrapper::s_maxNestingDepth), error)) << error.m_message;
        EXPECT_TRUE(json.GetDocument()->IsArray());
    }

    TEST(JsonWrapperTest, DepthCountsOpenContainersOnly)
    {
        // Thousands of sibling arrays, each nested two deep, stay far below the limit.
        std::string text = "[";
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
