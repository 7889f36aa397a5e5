/*
 * Runs the Pallwick program as a child process under PallwickFixture on a test X server, and
 * checks what it prints to stdout and stderr and the code it exits with for each command line.
 * Parameterised cases cover help, the return-code table and refused arguments. Further tests check
 * that the code table parses as JSON, that permission and configuration options leave a refused
 * run unchanged, and that without a display nothing but the display message is written.
 */
#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Kelstow/Tools/Snipping/PallwickFixture.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        // The help text expected on stdout byte for byte; it starts with 'U', so
        // PrintsAndExitsAsExpected compares it with the whole output.
        const std::string s_help =
            "Usage: Pallwick [option(s)]\n"
            "\n"
            "One or more of the below listed options can be used:\n"
            "\t-OutDirectory    -o    Sets the snip output directory. [Default: Empty]\n"
            "\t-OutFileType     -t    Defines the output file format. [Default: png]\n"
            "\t-OneShot         -s    Stops snipping after first snip. [Default: False]\n"
            "\t-KeepMask        -k    If true, pixels outside selection mask are not cleared. [Default: False]\n"
            "\t-Delay           -d    Delay in ms before screenshot is taken. [Default: 0]\n"
            "\t-Annotate        -a    Enables annotation mode. [Default: False]\n"
            "\t-File            -f    Load the display capture from a file. [Default: Empty]\n"
            "\t-ShowReturnCodes -src  Prints the return codes as a JSON formatted list. \n"
            "\t-ConfigFile      -c    Loads the configuration from specified file. [Default: Empty]\n"
            "\t-ConfigJson      -cj   Loads the specified configuration. [Default: Empty]\n"
            "\t-Permission      -p    Request necessary permission and exits. \n"
            "\t-Help            -h    Prints this help. \n"
            "\n";

        // The expected output of -src, built from the eight named codes, the same count
        // CodeTableIsValidJson checks.
        const std::string s_codeTable = CodeTable(CodeTableParameter("None",
                                                                     {{"Success", 0},
                                                                      {"Wrong Parameter(s)", -1},
                                                                      {"Failed to load file", -2},
                                                                      {"Failed to initialize systems", -3},
                                                                      {"Failed to create window", -4},
                                                                      {"Failed to initialize renderer", -5},
                                                                      {"Failed to save file", -6},
                                                                      {"Failed to capture display", -7}},
                                                                     true));

        // The result document for a refused command line carries -1; as a process exit status -1
        // is seen as 255, its low eight bits, which is why the refused cases expect 255.
        const std::string s_wrongParameters = ResultDocument("Wrong Parameter(s)", -1);

        // Every run here ends before a window opens: the server has no GL.
        class PallwickTest : public PallwickFixture
        {
        protected:
            // Passes default XServerOptions rather than PallwickServer(), which is where openGl is
            // set.
            PallwickTest() : PallwickFixture(XServerOptions{}) {}

            ChildResult RunPallwick(const std::vector<std::string>& arguments)
            {
                // No timeout or environment is set here; StartWithOptions still adds the fixture's
                // HOME.
                return StartWithOptions(arguments, ChildOptions{}).Finish();
            }
        };

        class PallwickCommandLineTest : public PallwickTest, public ::testing::WithParamInterface<CommandLineCase>
        {
        };
    }

    TEST_P(PallwickCommandLineTest, PrintsAndExitsAsExpected)
    {
        const CommandLineCase& commandLineCase = GetParam();
        const ChildResult result = RunPallwick(commandLineCase.arguments);
        // A run ended by a signal has no exit code worth comparing, so it stops the test.
        ASSERT_EQ(result.signal, std::nullopt);
        EXPECT_EQ(result.exitCode, commandLineCase.exitCode);
        EXPECT_EQ(result.err, "");
        // Expected outputs starting with '{' are JSON results and are compared only with the last
        // JSON document in stdout; any other expected output must match stdout whole. out must not
        // be empty, since front() reads its first character.
        if (commandLineCase.out.front() == '{')
        {
            EXPECT_EQ(LastJsonDocument(result.out), commandLineCase.out);
        }
        else
        {
            EXPECT_EQ(result.out, commandLineCase.out);
        }
    }

    // Help wins over -src, -p and a valid option given before it, but an unknown option after -h
    // still makes the line refused. 4294967296 is 2^32, one more than 4294967295, the largest
    // 32-bit count of milliseconds.
    INSTANTIATE_TEST_SUITE_P(
        Pallwick, PallwickCommandLineTest,
        ::testing::Values(
            CommandLineCase{"Help", {"-h"}, s_help, 0},
            CommandLineCase{"HelpWithLongName", {"--Help"}, s_help, 0},
            CommandLineCase{"HelpWithAnotherOption", {"-s", "true", "-h"}, s_help, 0},
            CommandLineCase{"HelpBeforeCodeTable", {"-src", "-h"}, s_help, 0},
            CommandLineCase{"HelpBeforePermission", {"-p", "-h"}, s_help, 0},
            CommandLineCase{"HelpWithUnknownOption", {"-h", "-x"}, s_wrongParameters, 255},
            CommandLineCase{"CodeTable", {"-src"}, s_codeTable, 0},
            CommandLineCase{"ValueMissing", {"-s"}, s_wrongParameters, 255},
            CommandLineCase{"UnknownOption", {"-x"}, s_wrongParameters, 255},
            CommandLineCase{"ValueJoinedToName", {"--OutDirectory=a"}, s_wrongParameters, 255},
            CommandLineCase{"BareWord", {"snip"}, s_wrongParameters, 255},
            CommandLineCase{"OptionWhereValueBelongs", {"-o", "-h"}, s_wrongParameters, 255},
            // A Delay the 32-bit millisecond wait cannot hold is refused rather than guessed.
            CommandLineCase{"DelayWithoutNumber", {"-d", "abc"}, s_wrongParameters, 255},
            CommandLineCase{"DelayNegative", {"-d", " -5"}, s_wrongParameters, 255},
            CommandLineCase{"DelayTooLong", {"-d", "4294967296"}, s_wrongParameters, 255},
            CommandLineCase{"DelayBeyondSixtyFourBits", {"-d", "99999999999999999999999"}, s_wrongParameters, 255}),
        [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

    // The table is checked as parsed JSON too: one parameter entry holding the eight codes listed
    // in s_codeTable.
    TEST_F(PallwickTest, CodeTableIsValidJson)
    {
        const ChildResult result = RunPallwick({"-ShowReturnCodes"});
        rapidjson::Document document;
        document.Parse(result.out.c_str());
        ASSERT_FALSE(document.HasParseError());
        ASSERT_EQ(document["parameters"].Size(), 1u);
        EXPECT_EQ(document["parameters"][0]["codes"].Size(), 8u);
    }

    // Permission is granted on Linux, and a configuration that cannot be loaded leaves the
    // defaults in force: either way the run goes on exactly as it would without the option.
    TEST_F(PallwickTest, PermissionAndUnloadableConfigurationChangeNothing)
    {
        // Each command line is refused on its own, as the baseline check confirms, so an extra
        // option that changed the outcome would show as a difference.
        const std::vector<std::vector<std::string>> commandLines = {
            {"-d", "abc"}, {"-d", "4294967296"}, {"-s", "true", "-d", " -1"}};
        const std::vector<std::vector<std::string>> extras = {
            {"-p"}, {"--Permission"}, {"-cj", "{not json"}, {"-c", Home() + "/missing.json"}};
        for (const std::vector<std::string>& commandLine : commandLines)
        {
            const ChildResult without = RunPallwick(commandLine);
            EXPECT_EQ(LastJsonDocument(without.out), s_wrongParameters);
            for (const std::vector<std::string>& extra : extras)
            {
                // The extra options go once before and once after the command line, so their
                // position must not change the result either.
                std::vector<std::string> first = extra;
                first.insert(first.end(), commandLine.begin(), commandLine.end());
                std::vector<std::string> last = commandLine;
                last.insert(last.end(), extra.begin(), extra.end());
                for (const std::vector<std::string>& withExtra : {first, last})
                {
                    const ChildResult with = RunPallwick(withExtra);
                    // extra[0] and commandLine[1], which is abc, 4294967296 or true, are enough to
                    // tell the failing run apart.
                    EXPECT_EQ(with.exitCode, without.exitCode) << extra[0] << " " << commandLine[1];
                    EXPECT_EQ(with.out, without.out) << extra[0] << " " << commandLine[1];
                    EXPECT_EQ(with.err, without.err) << extra[0] << " " << commandLine[1];
                }
            }
        }
    }

    // A plain TEST without PallwickFixture, so no test server is started and the child sees only
    // the display settings chosen below.
    TEST(PallwickDisplayTest, WithoutADisplayOnlyTheMessageIsWritten)
    {
        struct DisplayCase
        {
            std::optional<std::string> display;
            std::optional<std::string> authority;
            std::string message;
        };
        // An unset display and authority show in the message as empty quotes; the second case
        // names a display and an authority file that cannot be reached.
        const DisplayCase cases[] = {
            {std::nullopt, std::nullopt, "Failed to open display '' with authority ''.\n"},
            {"unix:65000", "/nonexistent/authority",
             "Failed to open display 'unix:65000' with authority '/nonexistent/authority'.\n"},
        };
        const ProgramAlias program(s_pallwick);
        TempFolder home;
        for (const DisplayCase& displayCase : cases)
        {
            ChildOptions options;
            // Each run gets the same fresh HOME, and nullopt values keep DISPLAY or XAUTHORITY out
            // of the child's environment.
            options.environment["HOME"] = home.GetPath();
            options.environment["DISPLAY"] = displayCase.display;
            options.environment["XAUTHORITY"] = displayCase.authority;
            // Even -h, which otherwise prints help and exits 0, must end with 255 and an empty
            // stdout here, so failing to open the display ends the run before help is printed.
            const ChildResult result = RunChild({program.GetPath(), "-h"}, options);
            EXPECT_EQ(result.exitCode, 255);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, displayCase.message);
        }
    }
}
