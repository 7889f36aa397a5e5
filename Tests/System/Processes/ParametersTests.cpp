/*
 * Drives Parameters through command lines: options are registered with AddDescription and
 * arguments appended with Add. Parse then records values and returns a ParseResult. Parsed builds
 * a fresh instance with a program path, the given arguments and five sample options. The
 * parameterized cases check the result and every recorded value, defaults included. The remaining
 * tests pin down repeated parsing, IsEnabled, the shared empty value for absent options, IsValid
 * with required options, lookup by name and how arguments and descriptions are kept.
 */
#include "System/Processes/Parameters.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Processes::Parameters;

        // Ids need not be contiguous; a description keeps the underlying number, so Delay gives 5.
        enum class Option : std::uint64_t
        {
            OutDirectory = 1,
            OutFileType = 2,
            OneShot = 3,
            Delay = 5,
            Help = 12,
        };

        // A few of the snipping tool's options: two without a default, three with one.
        void Describe(Parameters& parameters)
        {
            // After the id come: required, takes a value, long name, short name, description text
            // and default; an empty default means none is filled.
            parameters.AddDescription(Option::OutDirectory, false, true, "OutDirectory", "o", "Output", "");
            parameters.AddDescription(Option::OutFileType, false, true, "OutFileType", "t", "Type", "png");
            parameters.AddDescription(Option::OneShot, false, true, "OneShot", "s", "One shot", "False");
            parameters.AddDescription(Option::Delay, false, true, "Delay", "d", "Delay", "0");
            // Help takes no value, so it is a switch that records an empty value when given.
            parameters.AddDescription(Option::Help, false, false, "Help", "h", "Help", "");
        }

        Parameters Parsed(const std::vector<std::string>& arguments, Parameters::ParseResult* result = nullptr)
        {
            Parameters parameters;
            // The first argument stands for the program path: NoArguments succeeds, so Parse does
            // not read it as an option.
            parameters.Add({"/usr/bin/tool"});
            parameters.Add(arguments);
            // Descriptions may come after the arguments; only Parse needs both.
            Describe(parameters);
            const Parameters::ParseResult parsed = parameters.Parse();
            if (result != nullptr)
            {
                *result = parsed;
            }
            return parameters;
        }

        const std::map<Option, std::string> s_defaults = {
            {Option::OutFileType, "png"}, {Option::OneShot, "False"}, {Option::Delay, "0"}};

        // map::insert skips keys already present, so a given value wins: {Delay: "250"} keeps
        // "250" and gains OutFileType "png" and OneShot "False".
        std::map<Option, std::string> WithDefaults(std::map<Option, std::string> values)
        {
            values.insert(s_defaults.begin(), s_defaults.end());
            return values;
        }

        struct ParseCase
        {
            const char* name;
            std::vector<std::string> arguments;
            Parameters::ParseResult result;
            // Every value recorded afterwards, defaults included.
            std::map<Option, std::string> values;
        };

        std::ostream& operator<<(std::ostream& stream, const ParseCase& parseCase)
        {
            return stream << parseCase.name;
        }

        class ParseTest : public ::testing::TestWithParam<ParseCase>
        {
        };
    }

    TEST_P(ParseTest, GivesTheResultAndRecordsTheValues)
    {
        const ParseCase& parseCase = GetParam();
        Parameters::ParseResult result{};
        const Parameters parameters = Parsed(parseCase.arguments, &result);
        // Compared as int so a mismatch prints a number.
        EXPECT_EQ(static_cast<int>(result), static_cast<int>(parseCase.result));
        // GetCount counts every recorded value, defaults included, so an unexpected extra value
        // fails here.
        EXPECT_EQ(parameters.GetCount(), parseCase.values.size());
        for (const auto& [option, value] : parseCase.values)
        {
            EXPECT_TRUE(parameters.Has(option)) << static_cast<int>(option);
            EXPECT_EQ(parameters.GetValue(option), value) << static_cast<int>(option);
        }
    }

    // Either dash count works with either name form, and long names are case sensitive. A value
    // must be a separate, non-empty argument that does not start with a dash, so "-1" counts as a
    // missing value. "=" is not split off, and a third dash stays part of the name. A failed parse
    // records no defaults.
    INSTANTIATE_TEST_SUITE_P(
        CommandLines, ParseTest,
        ::testing::Values(
            ParseCase{"NoArguments", {}, Parameters::Success, s_defaults},
            ParseCase{"ShortNameAfterTwoDashes", {"--o", "out"}, Parameters::Success,
                      WithDefaults({{Option::OutDirectory, "out"}})},
            ParseCase{"LongNameAfterOneDash", {"-OutDirectory", "out"}, Parameters::Success,
                      WithDefaults({{Option::OutDirectory, "out"}})},
            ParseCase{"FirstOfTwoValuesStays", {"-o", "first", "--OutDirectory", "second"}, Parameters::Success,
                      WithDefaults({{Option::OutDirectory, "first"}})},
            ParseCase{"GivenValueReplacesDefault", {"-d", "250"}, Parameters::Success, WithDefaults({{Option::Delay, "250"}})},
            ParseCase{"SwitchRecordsEmptyValue", {"-h"}, Parameters::Success, WithDefaults({{Option::Help, ""}})},
            ParseCase{"ValueMissingAtEnd", {"-o"}, Parameters::MissingValue, {}},
            ParseCase{"ValueFollowedByOption", {"-o", "-h"}, Parameters::MissingValue, {}},
            ParseCase{"ValueEmpty", {"-o", ""}, Parameters::MissingValue, {}},
            ParseCase{"NegativeNumberIsNoValue", {"-d", "-1"}, Parameters::MissingValue, {}},
            ParseCase{"BareWord", {"word"}, Parameters::UnknownArgument, {}},
            ParseCase{"UnknownName", {"-x"}, Parameters::UnknownArgument, {}},
            ParseCase{"LongNameInOtherCase", {"-outdirectory", "out"}, Parameters::UnknownArgument, {}},
            ParseCase{"ValueJoinedToName", {"--OutDirectory=out"}, Parameters::UnknownArgument, {}},
            ParseCase{"ThirdDashBelongsToName", {"---o", "out"}, Parameters::UnknownArgument, {}},
            ParseCase{"SingleDash", {"-"}, Parameters::MissingName, {}},
            ParseCase{"TwoDashes", {"--"}, Parameters::MissingName, {}},
            ParseCase{"EmptyArgument", {""}, Parameters::MissingName, {}},
            // The parse stops at the offending argument: what came before stays, no default is filled.
            ParseCase{"SwitchThenBareWord", {"-h", "word"}, Parameters::UnknownArgument, {{Option::Help, ""}}},
            ParseCase{"ValueThenUnknownName", {"-o", "out", "-x"}, Parameters::UnknownArgument,
                      {{Option::OutDirectory, "out"}}}),
        [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

    // Parse runs with no arguments at all, not even a program path, and still fills the defaults.
    TEST(ParametersTest, ParseWithoutEvenAProgramPathFillsTheDefaults)
    {
        Parameters parameters;
        Describe(parameters);
        EXPECT_EQ(parameters.Parse(), Parameters::Success);
        EXPECT_EQ(parameters.GetValue(Option::OutFileType), "png");
    }

    TEST(ParametersTest, SecondParseKeepsTheFirstValues)
    {
        Parameters parameters = Parsed({"-o", "first"});
        // Add appends, so the second Parse reads -o twice; as in FirstOfTwoValuesStays, the
        // earlier value stays.
        parameters.Add({"-o", "second"});
        EXPECT_EQ(parameters.Parse(), Parameters::Success);
        EXPECT_EQ(parameters.GetValue(Option::OutDirectory), "first");
    }

    TEST(ParametersTest, EnabledMeansGivenSwitchOrValueStartingWithT)
    {
        struct EnabledCase
        {
            const char* value;
            bool enabled;
        };
        // Only the first letter counts: anything starting with t or T enables, while "1", "yes"
        // and "on" do not.
        const EnabledCase cases[] = {{"t", true},      {"T", true},      {"true", true}, {"True", true},
                                     {"tomato", true}, {"false", false}, {"False", false}, {"1", false},
                                     {"yes", false},   {"on", false}};
        for (const EnabledCase& enabledCase : cases)
        {
            const Parameters parameters = Parsed({"-s", enabledCase.value});
            EXPECT_EQ(parameters.IsEnabled(Option::OneShot), enabledCase.enabled) << enabledCase.value;
        }
        const Parameters parameters = Parsed({"-h"});
        // A switch given without a value is enabled, and an option never given is not.
        EXPECT_TRUE(parameters.IsEnabled(Option::Help));
        EXPECT_FALSE(parameters.IsEnabled(Option::OutDirectory));
        // The default "False" does not enable.
        EXPECT_FALSE(parameters.IsEnabled(Option::OneShot));
    }

    TEST(ParametersTest, AbsentOptionGivesTheSameEmptyString)
    {
        const Parameters parameters = Parsed({});
        EXPECT_FALSE(parameters.Has(Option::OutDirectory));
        const std::string& first = parameters.GetValue(Option::OutDirectory);
        EXPECT_EQ(first, "");
        // Both absent options return a reference to the same empty string, not a temporary per
        // call.
        EXPECT_EQ(&first, &parameters.GetValue(Option::Help));
    }

    TEST(ParametersTest, ValidWhenEveryRequiredOptionHasAValue)
    {
        Parameters none;
        // With no descriptions, nothing is required.
        EXPECT_TRUE(none.IsValid());

        Parameters defaulted;
        defaulted.AddDescription(Option::Delay, true, true, "Delay", "d", "Delay", "0");
        // A required option with a default is invalid until Parse records that default.
        EXPECT_FALSE(defaulted.IsValid());
        ASSERT_EQ(defaulted.Parse(), Parameters::Success);
        EXPECT_TRUE(defaulted.IsValid());

        for (const bool given : {false, true})
        {
            Parameters required;
            required.Add({"tool"});
            if (given)
            {
                required.Add({"-o", "out"});
            }
            required.AddDescription(Option::OutDirectory, true, true, "OutDirectory", "o", "Output", "");
            ASSERT_EQ(required.Parse(), Parameters::Success);
            // A required option without a default is valid only when it was given.
            EXPECT_EQ(required.IsValid(), given);
        }
    }

    TEST(ParametersTest, FirstRegisteredDescriptionWinsALookup)
    {
        Parameters parameters;
        parameters.AddDescription(Option::OutDirectory, false, true, "OutDirectory", "x", "First", "");
        // "x" is the short name of the first description and the long name of the second; the one
        // registered earlier is returned.
        parameters.AddDescription(Option::Delay, false, true, "x", "y", "Second", "");
        parameters.AddDescription(Option::Help, false, false, "Help", "", "Third", "");
        ASSERT_NE(parameters.GetParameterDescription("x"), nullptr);
        EXPECT_EQ(parameters.GetParameterDescription("x")->m_description, "First");
        EXPECT_EQ(parameters.GetParameterDescription("y")->m_description, "Second");
        // The empty name matches Help's empty short name.
        EXPECT_EQ(parameters.GetParameterDescription("")->m_description, "Third");
        // Names match whole, never by prefix.
        EXPECT_EQ(parameters.GetParameterDescription("Out"), nullptr);
    }

    TEST(ParametersTest, ArgumentsKeepTheProgramPathAndAppend)
    {
        char program[] = "/usr/bin/tool";
        char option[] = "-h";
        char* argv[] = {program, option};
        Parameters parameters;
        // Add(argc, argv) takes each C string as an argument.
        parameters.Add(2, argv);
        parameters.Add({"-o", "out"});
        // Add with no arguments appends nothing.
        parameters.Add();
        EXPECT_EQ(parameters.GetArguments(), (std::vector<std::string>{"/usr/bin/tool", "-h", "-o", "out"}));
    }

    TEST(ParametersTest, DescriptionKeepsWhatWasRegistered)
    {
        Parameters parameters;
        parameters.AddDescription(Option::Delay, true, true, "Delay", "d", "Waits", "0");
        ASSERT_EQ(parameters.GetDescriptions().size(), 1u);
        const System::Processes::ParameterDescription& description = parameters.GetDescriptions().front();
        // m_id holds the enum's underlying value.
        EXPECT_EQ(description.m_id, 5u);
        EXPECT_TRUE(description.m_required);
        EXPECT_TRUE(description.m_takesValue);
        EXPECT_EQ(description.m_longName, "Delay");
        EXPECT_EQ(description.m_shortName, "d");
        EXPECT_EQ(description.m_description, "Waits");
        EXPECT_EQ(description.m_defaultValue, "0");
    }
}
