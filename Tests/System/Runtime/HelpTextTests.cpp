/*
 * Checks the usage text an Application builds from its name and from the option descriptions in
 * its Parameters. Each check builds a short-lived application around a name and a parameters
 * pointer, then compares the whole result of GetHelpString against the expected text.
 */
#include "System/Processes/Parameters.hpp"
#include "System/Runtime/Application.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Orvia::Tests
{
    namespace
    {
        // Identifiers handed to AddDescription as option keys.
        enum class Option : std::uint64_t
        {
            Output = 1,
            Type = 2,
            Verbose = 3,
            Config = 4,
        };

        // One application object at a time, as in a program.
        class HelpTextTest : public ::testing::Test
        {
        protected:
            std::string HelpOf(std::wstring name, System::Processes::Parameters* parameters)
            {
                // The application lives only until the string is returned, so two calls never have
                // two applications alive at once.
                System::Runtime::Application application(std::move(name));
                application.m_parameters = parameters;
                return application.GetHelpString();
            }

            System::Processes::Parameters m_parameters;
        };
    }

    TEST_F(HelpTextTest, UsageLineAloneWithoutOptions)
    {
        // A null parameters pointer and an empty Parameters both give the usage line alone, with
        // no trailing newline.
        EXPECT_EQ(HelpOf(L"Tool", nullptr), "Usage: Tool [option(s)]");
        EXPECT_EQ(HelpOf(L"Tool", &m_parameters), "Usage: Tool [option(s)]");
    }

    TEST_F(HelpTextTest, NameIsWrittenInUtf8)
    {
        // The wide name comes out as UTF-8 bytes in the narrow result string.
        EXPECT_EQ(HelpOf(L"T\u00e9st\u20ac", nullptr), "Usage: T\xc3\xa9st\xe2\x82\xac [option(s)]");
    }

    TEST_F(HelpTextTest, OptionLinesAreAlignedAndShowRequiredAndDefaults)
    {
        // A switch with a default text shows none; a value with an empty default shows "Empty";
        // a description ending in a period gets a second one.
        m_parameters.AddDescription(Option::Output, false, true, "OutputFolder", "o", "Sets the folder", "");
        // Long names are padded to the longest one, "OutputFolder", and short names to the longest
        // one, "vrb", so every description starts in the same column.
        m_parameters.AddDescription(Option::Type, true, true, "Type", "t", "Chooses the type", "png");
        m_parameters.AddDescription(Option::Verbose, false, false, "Verbose", "vrb", "Talks more.", "yes");
        // Lines with no default shown still end in a space before the newline.
        m_parameters.AddDescription(Option::Config, true, false, "Cfg", "c", "Needs a file", "");
        EXPECT_EQ(HelpOf(L"Tool", &m_parameters),
                  "Usage: Tool [option(s)]\n"
                  "\n"
                  "One or more of the below listed options can be used:\n"
                  "\t-OutputFolder -o    Sets the folder. [Default: Empty]\n"
                  "\t-Type         -t    Chooses the type. (required) [Default: png]\n"
                  "\t-Verbose      -vrb  Talks more.. \n"
                  "\t-Cfg          -c    Needs a file. (required) \n");
    }
}
