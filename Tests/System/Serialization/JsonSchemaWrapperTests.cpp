/*
 * Tests the JSON schema wrapper by parsing text, compiling a schema and validating documents
 * against it. The helper functions record a test failure, but still return their object, when
 * parsing or compiling fails. A parameterized table pairs documents that each break one rule of a
 * settings schema with the error that names the failing keyword. Separate tests cover the error
 * text after a successful validation, a wrapper with nothing compiled, an empty schema, unknown
 * keywords, local and remote references, a schema that outlives its source, and the nesting limit.
 */
#include "System/Serialization/JsonSchemaWrapper.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Orvia::System::Serialization
{
    namespace
    {
        // Returns the wrapper even when parsing fails. The EXPECT marks the test as failed but
        // does not stop it.
        std::unique_ptr<JsonWrapper> ParsedJson(const std::string& text)
        {
            auto json = std::make_unique<JsonWrapper>();
            JsonParseError error;
            EXPECT_TRUE(json->Parse(text, error)) << text << ": " << error.m_message;
            return json;
        }

        std::unique_ptr<JsonSchemaWrapper> CompiledSchema(const std::string& text)
        {
            auto schema = std::make_unique<JsonSchemaWrapper>();
            // The parsed source is a temporary destroyed at the end of this statement, so the
            // compiled schema must not depend on it afterwards.
            EXPECT_TRUE(schema->Compile(*ParsedJson(text)));
            return schema;
        }

        // The root must be an object containing settings and no other keys. Settings is an array
        // of objects whose optional name, level and count are each constrained.
        constexpr const char* s_settingsSchema = R"({
            "type": "object",
            "required": ["settings"],
            "additionalProperties": false,
            "properties": {
                "settings": {
                    "type": "array",
                    "items": {
                        "type": "object",
                        "properties": {
                            "name": {"type": "string"},
                            "level": {"enum": ["low", "high"]},
                            "count": {"type": "integer", "minimum": 0}
                        }
                    }
                }
            }
        })";

        struct Violation
        {
            const char* name;
            const char* document;
            const char* error;
        };

        // Each row breaks exactly one rule. For example, a count of -1 fails minimum 0, while 1.5
        // is not an integer and fails at type instead.
        const Violation s_violations[] = {
            {"RootIsArray", "[]", "Failed to validate against schema at keyword: type"},
            {"RootIsString", "\"settings\"", "Failed to validate against schema at keyword: type"},
            {"MissingRequiredMember", "{}", "Failed to validate against schema at keyword: required"},
            {"UnknownKey", R"({"settings": [], "extra": 1})",
             "Failed to validate against schema at keyword: additionalProperties"},
            {"SettingsIsObject", R"({"settings": {}})", "Failed to validate against schema at keyword: type"},
            {"ElementIsNumber", R"({"settings": [5]})", "Failed to validate against schema at keyword: type"},
            {"NameIsNumber", R"({"settings": [{"name": 5}]})", "Failed to validate against schema at keyword: type"},
            {"ValueNotInEnum", R"({"settings": [{"level": "mid"}]})",
             "Failed to validate against schema at keyword: enum"},
            {"BelowMinimum", R"({"settings": [{"count": -1}]})",
             "Failed to validate against schema at keyword: minimum"},
            {"FractionNotInteger", R"({"settings": [{"count": 1.5}]})",
             "Failed to validate against schema at keyword: type"},
        };

        // Lets GoogleTest print a parameter by its case name instead of dumping its bytes.
        void PrintTo(const Violation& value, std::ostream* stream)
        {
            *stream << value.name;
        }

        class JsonSchemaViolationTest : public ::testing::TestWithParam<Violation>
        {
        };
    }

    TEST_P(JsonSchemaViolationTest, NamesTheFailingKeyword)
    {
        const auto schema = CompiledSchema(s_settingsSchema);
        // The error starts out holding text, so the check shows that a failed validation replaces
        // it rather than appending to it.
        std::string error = "earlier text";
        EXPECT_FALSE(schema->Validate(*ParsedJson(GetParam().document), error));
        EXPECT_EQ(error, GetParam().error);
    }

    // The empty prefix and the name generator give each case a name such as
    // NamesTheFailingKeyword/RootIsArray.
    INSTANTIATE_TEST_SUITE_P(, JsonSchemaViolationTest, ::testing::ValuesIn(s_violations),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST(JsonSchemaWrapperTest, ValidDocumentLeavesTheEarlierErrorAlone)
    {
        const auto schema = CompiledSchema(s_settingsSchema);
        std::string error = "earlier text";
        EXPECT_TRUE(schema->Validate(*ParsedJson(R"({"settings": [{"name": "a", "level": "low", "count": 3}]})"),
                                     error));
        EXPECT_EQ(error, "earlier text");
    }

    TEST(JsonSchemaWrapperTest, NothingCompiledFailsValidation)
    {
        JsonSchemaWrapper schema;
        EXPECT_EQ(schema.GetSchema(), nullptr);
        std::string error;
        // Validating with nothing compiled returns false with a fixed message and does not crash.
        EXPECT_FALSE(schema.Validate(*ParsedJson("{}"), error));
        EXPECT_EQ(error, "No schema was loaded and compiled");
    }

    TEST(JsonSchemaWrapperTest, EmptySchemaAcceptsEveryDocument)
    {
        const auto schema = CompiledSchema("{}");
        EXPECT_NE(schema->GetSchema(), nullptr);
        for (const char* document : {"{}", "[]", "null", "1.5", R"({"a": [true, {"b": "c"}]})"})
        {
            std::string error;
            EXPECT_TRUE(schema->Validate(*ParsedJson(document), error)) << document;
            // A successful validation leaves an empty error empty.
            EXPECT_TRUE(error.empty());
        }
    }

    TEST(JsonSchemaWrapperTest, UnknownKeywordsAreIgnored)
    {
        const auto schema = CompiledSchema(R"({"madeUpKeyword": 12, "type": "object"})");
        std::string error;
        EXPECT_TRUE(schema->Validate(*ParsedJson("{}"), error));
    }

    TEST(JsonSchemaWrapperTest, LocalReferencesResolve)
    {
        const auto schema = CompiledSchema(R"({
            "definitions": {"flag": {"type": "boolean"}},
            "properties": {"on": {"$ref": "#/definitions/flag"}}
        })");
        std::string error;
        EXPECT_TRUE(schema->Validate(*ParsedJson(R"({"on": true})"), error));
        EXPECT_FALSE(schema->Validate(*ParsedJson(R"({"on": 1})"), error));
        EXPECT_EQ(error, "Failed to validate against schema at keyword: type");
    }

    TEST(JsonSchemaWrapperTest, RemoteReferencesAreNotFetched)
    {
        // The remote reference places no constraint on "a" here, so the value 1 passes.
        const auto schema = CompiledSchema(R"({"properties": {"a": {"$ref": "http://example.invalid/schema.json"}}})");
        std::string error;
        EXPECT_TRUE(schema->Validate(*ParsedJson(R"({"a": 1})"), error));
    }

    TEST(JsonSchemaWrapperTest, SchemaOutlivesTheDocumentItWasCompiledFrom)
    {
        JsonSchemaWrapper schema;
        {
            const auto source = ParsedJson(s_settingsSchema);
            ASSERT_TRUE(schema.Compile(*source));
        }
        std::string error;
        EXPECT_TRUE(schema.Validate(*ParsedJson(R"({"settings": [{"name": "kept"}]})"), error));
        // The same error string is reused, and the second call fills it because that document
        // fails.
        EXPECT_FALSE(schema.Validate(*ParsedJson(R"({"settings": [{"name": 1}]})"), error));
        EXPECT_EQ(error, "Failed to validate against schema at keyword: type");
    }

    TEST(JsonSchemaWrapperTest, DeepDocumentWithinTheLimitValidates)
    {
        const auto schema = CompiledSchema(R"({"type": "array", "items": {"type": "array"}})");
        // Builds arrays nested exactly to the parser's limit; a limit of 3 would give "[[[]]]".
        // Only the outer level and its direct child are constrained, and the test expects
        // validation to accept the document at that full depth.
        std::string text = std::string(JsonWrapper::s_maxNestingDepth, '[') + std::string(JsonWrapper::s_maxNestingDepth, ']');
        std::string error;
        EXPECT_TRUE(schema->Validate(*ParsedJson(text), error)) << error;
    }
}
