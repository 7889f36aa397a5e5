/*
 * Tests the ReturnCodes registry, which maps a parameter id and a signed return code to a name. It
 * renders one result, or the whole table filtered by a mask, as JSON indented by four spaces. The
 * fixture registers parameter 0 with two codes in SetUp. Each test then adds parameters, codes or
 * a data callback and generates output through the ReturnJson and OptionsJson wrappers. Together
 * the tests pin the registration rules, lookups by name and code, when the callback runs, and when
 * the "data" member appears.
 */
#include "System/Desktop/ReturnCodes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Desktop::ReturnCodes;

        // Key under which every data callback here stores its single value.
        constexpr const char* s_keyFlag = "flag";

        // A registry of its own per test: the process-wide one keeps what a test leaves behind.
        class ReturnCodesTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                ASSERT_TRUE(m_codes.AddParameter(0, "None"));
                // 0xFFFFFFFF is added as an unsigned entry and comes back as code -1 in the JSON
                // and in lookups.
                ASSERT_TRUE(m_codes.AddReturnCodes(0, {{0, "Success"}, {0xFFFFFFFF, "Wrong Parameter(s)"}}));
            }

            // Wraps GenerateReturnJson and fails the test when the pair has no registered name.
            std::string ReturnJson(std::uint32_t parameterId, std::int32_t code) const
            {
                std::string out;
                EXPECT_TRUE(m_codes.GenerateReturnJson(parameterId, code, out));
                return out;
            }

            // Wraps GenerateReturnOptionsJson; mask 0 lists every parameter.
            std::string OptionsJson(std::uint32_t mask) const
            {
                std::string out;
                EXPECT_TRUE(m_codes.GenerateReturnOptionsJson(mask, out));
                return out;
            }

            ReturnCodes m_codes;
        };
    }

    TEST(ReturnCodesInstanceTest, IsOneObject)
    {
        EXPECT_EQ(&ReturnCodes::GetInstance(), &ReturnCodes::GetInstance());
    }

    TEST_F(ReturnCodesTest, ResultDocumentHasNameAndCode)
    {
        EXPECT_EQ(ReturnJson(0, 0), "{\n    \"name\": \"Success\",\n    \"code\": 0\n}");
        EXPECT_EQ(ReturnJson(0, -1), "{\n    \"name\": \"Wrong Parameter(s)\",\n    \"code\": -1\n}");
    }

    // Both an unknown code and an unknown parameter return false without writing to out.
    TEST_F(ReturnCodesTest, UnregisteredCodeLeavesTheOutputAlone)
    {
        std::string out = "before";
        EXPECT_FALSE(m_codes.GenerateReturnJson(0, 5, out));
        EXPECT_FALSE(m_codes.GenerateReturnJson(1, 0, out));
        EXPECT_EQ(out, "before");
    }

    TEST_F(ReturnCodesTest, DataMemberFollowsTheCallback)
    {
        struct DataCase
        {
            const char* name;
            bool answer;
            std::vector<ReturnCodes::DataValue> values;
            const char* expected;
        };
        const DataCase cases[] = {
            {"EmptyMap", true, {}, "{\n    \"name\": \"Success\",\n    \"code\": 0,\n    \"data\": {}\n}"},
            {"Refused", false, {true}, "{\n    \"name\": \"Success\",\n    \"code\": 0\n}"},
            {"Bool", true, {false},
             "{\n    \"name\": \"Success\",\n    \"code\": 0,\n    \"data\": {\n        \"flag\": false\n    }\n}"},
            {"Int", true, {std::int32_t{-7}},
             "{\n    \"name\": \"Success\",\n    \"code\": 0,\n    \"data\": {\n        \"flag\": -7\n    }\n}"},
            {"String", true, {std::string("a\"b\\c\n\x01\xc3\xa9")},
             "{\n    \"name\": \"Success\",\n    \"code\": 0,\n    \"data\": {\n        \"flag\": "
             "\"a\\\"b\\\\c\\n\\u0001\xc3\xa9\"\n    }\n}"},
        };
        for (const DataCase& dataCase : cases)
        {
            std::vector<std::pair<std::uint32_t, std::int32_t>> calls;
            // Each pass registers a fresh callback that captures this pass's calls vector and
            // case. The calls check then shows one invocation, with parameter 0 and code 0.
            m_codes.AddDataCallback([&](std::uint32_t parameterId, std::int32_t code, ReturnCodes::DataMap& data) {
                calls.emplace_back(parameterId, code);
                for (const ReturnCodes::DataValue& value : dataCase.values)
                {
                    data.emplace(s_keyFlag, value);
                }
                return dataCase.answer;
            });
            EXPECT_EQ(ReturnJson(0, 0), dataCase.expected) << dataCase.name;
            EXPECT_EQ(calls, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{0, 0}})) << dataCase.name;
        }
    }

    // The callback receives the parameter id and code being rendered; returning false keeps "data"
    // out of the document.
    TEST_F(ReturnCodesTest, CallbackSeesTheParameterAndCode)
    {
        ASSERT_TRUE(m_codes.AddParameter(4, "Enable"));
        ASSERT_TRUE(m_codes.AddReturnCode(4, -3, "Failed"));
        std::uint32_t seenParameter = 0;
        std::int32_t seenCode = 0;
        m_codes.AddDataCallback([&](std::uint32_t parameterId, std::int32_t code, ReturnCodes::DataMap&) {
            seenParameter = parameterId;
            seenCode = code;
            return false;
        });
        EXPECT_EQ(ReturnJson(4, -3), "{\n    \"name\": \"Failed\",\n    \"code\": -3\n}");
        EXPECT_EQ(seenParameter, 4u);
        EXPECT_EQ(seenCode, -3);
    }

    // Clear empties parameters and codes but keeps the callback, so a rebuilt entry's result again
    // carries the data member.
    TEST_F(ReturnCodesTest, ClearKeepsTheCallback)
    {
        m_codes.AddDataCallback([](std::uint32_t, std::int32_t, ReturnCodes::DataMap&) { return true; });
        m_codes.Clear();
        std::string out;
        EXPECT_FALSE(m_codes.GenerateReturnJson(0, 0, out));
        EXPECT_EQ(OptionsJson(0), "{\n    \"parameters\": []\n}");
        ASSERT_TRUE(m_codes.AddParameter(0, "None"));
        ASSERT_TRUE(m_codes.AddReturnCode(0, 0, "Success"));
        EXPECT_EQ(ReturnJson(0, 0), "{\n    \"name\": \"Success\",\n    \"code\": 0,\n    \"data\": {}\n}");
    }

    // Parameters appear in registration order and codes in the order they were added, unsorted.
    // Missing (0xFFFFFFFE, shown as -2) therefore precedes Present, and a parameter without codes
    // gets an empty array.
    TEST_F(ReturnCodesTest, CodeTableListsParametersAndCodesInOrder)
    {
        ASSERT_TRUE(m_codes.AddParameter(1, "Empty"));
        ASSERT_TRUE(m_codes.AddParameter(2, "Check"));
        ASSERT_TRUE(m_codes.AddReturnCodes(2, {{0xFFFFFFFE, "Missing"}, {3, "Present"}}));
        EXPECT_EQ(OptionsJson(0), "{\n"
                                  "    \"parameters\": [\n"
                                  "        {\n"
                                  "            \"name\": \"None\",\n"
                                  "            \"codes\": [\n"
                                  "                {\n"
                                  "                    \"name\": \"Success\",\n"
                                  "                    \"code\": 0\n"
                                  "                },\n"
                                  "                {\n"
                                  "                    \"name\": \"Wrong Parameter(s)\",\n"
                                  "                    \"code\": -1\n"
                                  "                }\n"
                                  "            ]\n"
                                  "        },\n"
                                  "        {\n"
                                  "            \"name\": \"Empty\",\n"
                                  "            \"codes\": []\n"
                                  "        },\n"
                                  "        {\n"
                                  "            \"name\": \"Check\",\n"
                                  "            \"codes\": [\n"
                                  "                {\n"
                                  "                    \"name\": \"Missing\",\n"
                                  "                    \"code\": -2\n"
                                  "                },\n"
                                  "                {\n"
                                  "                    \"name\": \"Present\",\n"
                                  "                    \"code\": 3\n"
                                  "                }\n"
                                  "            ]\n"
                                  "        }\n"
                                  "    ]\n"
                                  "}");
        EXPECT_EQ(ReturnJson(2, -2), "{\n    \"name\": \"Missing\",\n    \"code\": -2\n}");
    }

    // The listed and hidden names fit this rule: a parameter is listed when all bits of its id lie
    // in the mask. With mask 3, ids 1, 2 and 3 pass, and 0 passes trivially. Id 4 fails (4 & 3 =
    // 0), and id 5 fails (5 & 3 = 1).
    TEST_F(ReturnCodesTest, MaskListsParametersWhoseBitsItHolds)
    {
        constexpr const char* s_names[] = {"P1", "P2", "P3", "P4", "P5"};
        for (std::uint32_t id = 1; id <= 5; ++id)
        {
            ASSERT_TRUE(m_codes.AddParameter(id, s_names[id - 1]));
        }
        const std::string masked = OptionsJson(3);
        for (const char* listed : {"\"None\"", "\"P1\"", "\"P2\"", "\"P3\""})
        {
            EXPECT_NE(masked.find(listed), std::string::npos) << listed;
        }
        for (const char* hidden : {"\"P4\"", "\"P5\""})
        {
            EXPECT_EQ(masked.find(hidden), std::string::npos) << hidden;
        }
        const std::string all = OptionsJson(0);
        EXPECT_NE(all.find("\"P5\""), std::string::npos);
    }

    // A duplicate parameter id is refused and the first name kept. Codes for an unregistered
    // parameter are refused whether added singly or as a list, and an empty list succeeds.
    TEST_F(ReturnCodesTest, RegistrationRules)
    {
        EXPECT_FALSE(m_codes.AddParameter(0, "Other"));
        EXPECT_EQ(m_codes.m_parameters.front().name, "None");
        EXPECT_FALSE(m_codes.AddReturnCodes(7, {{1, "Lost"}}));
        EXPECT_FALSE(m_codes.AddReturnCode(7, 1, "Lost"));
        EXPECT_TRUE(m_codes.AddReturnCodes(0, {}));
        EXPECT_FALSE(m_codes.HasReturnCode(7, 1));

        // A pair added twice as a list is stored twice; one by one, the second is refused.
        EXPECT_TRUE(m_codes.AddReturnCodes(0, {{0, "Again"}}));
        EXPECT_FALSE(m_codes.AddReturnCode(0, -1, "Twice"));
        // The result for code 0 still names Success, so the first stored entry wins; the duplicate
        // Again shows only in the table.
        EXPECT_EQ(ReturnJson(0, 0), "{\n    \"name\": \"Success\",\n    \"code\": 0\n}");
        const std::string table = OptionsJson(0);
        EXPECT_NE(table.find("\"Again\""), std::string::npos);
        EXPECT_EQ(table.find("\"Twice\""), std::string::npos);
    }

    TEST_F(ReturnCodesTest, LookupsByNameAndCode)
    {
        ASSERT_TRUE(m_codes.AddParameter(3, "Other"));
        ASSERT_TRUE(m_codes.AddReturnCode(3, -1, "Failed"));

        // On failure the out argument is left as it was. Name matching is exact and
        // case-sensitive, and Failed belongs only to parameter 3.
        std::int32_t code = 42;
        EXPECT_TRUE(m_codes.GetReturnCode(0, "Wrong Parameter(s)", code));
        EXPECT_EQ(code, -1);
        code = 42;
        for (const char* missing : {"wrong parameter(s)", "Wrong", "Failed"})
        {
            EXPECT_FALSE(m_codes.GetReturnCode(0, missing, code)) << missing;
        }
        EXPECT_EQ(code, 42);

        std::string_view name = "unchanged";
        EXPECT_TRUE(m_codes.GetReturnCodeName(3, -1, name));
        EXPECT_EQ(name, "Failed");
        name = "unchanged";
        EXPECT_FALSE(m_codes.GetReturnCodeName(3, 0, name));
        EXPECT_EQ(name, "unchanged");

        // Indexes are positions in registration order, with -1 when absent. Parameter 3 follows
        // None at 1. Its only code gets index 2 after Success and Wrong Parameter(s), so code
        // indexes here count across the codes of all parameters.
        EXPECT_EQ(m_codes.GetParameterIndex(3), 1);
        EXPECT_EQ(m_codes.GetParameterIndex(9), -1);
        EXPECT_EQ(m_codes.GetReturnCodeIndex(3, -1), 2);
        EXPECT_EQ(m_codes.GetReturnCodeIndex(3, std::string_view("Failed")), 2);
        EXPECT_EQ(m_codes.GetReturnCodeIndex(0, std::string_view("Failed")), -1);
        EXPECT_TRUE(m_codes.HasParameter(3));
        EXPECT_TRUE(m_codes.HasReturnCode(0, -1));
        EXPECT_FALSE(m_codes.HasReturnCode(3, 0));
    }
}
