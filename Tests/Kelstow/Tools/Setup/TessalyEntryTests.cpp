#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Support/BuildTree.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        // Resolved once, at static initialisation, from the build tree's binary folder; each
        // ProgramRunner built from it gets a name and HOME of its own.
        const std::string s_tessaly = Orvia::Tests::BinDirectory() + "/Tessaly";

        // Compared whole, so every trailing space before a newline and the final blank line must
        // match the tool's output exactly.
        const std::string s_help =
            "Usage: Tessaly [option(s)]\n"
            "\n"
            "One or more of the below listed options can be used:\n"
            "\t-EnableBackgroundAutomation  -eba  Enables the background automation and returns success. \n"
            "\t-DisableBackgroundAutomation -dba  Disables the background automation and returns success. \n"
            "\t-CheckBackgroundAutomation   -cba  Returns whether the background automation is enabled or not. \n"
            "\t-FixBackgroundAutomation     -fba  Tries to fix the background automation setup and returns success. \n"
            "\t-CheckOpenGL                 -cgl  Checks whether the required OpenGL version is available. \n"
            "\t-EnableHidOverUsb            -ehu  Enables HID over USB and returns success. \n"
            "\t-DisableHidOverUsb           -dhu  Disables HID over USB and returns success. \n"
            "\t-CheckHidOverUsb             -chu  Returns whether HID over USB is enabled or not. \n"
            "\t-InstallCoreService          -ics  Installs the core service. \n"
            "\t-UninstallCoreService        -ucs  Uninstalls the core service. \n"
            "\t-StartCoreService            -scs  Starts the core service, if it is intalled. \n"
            "\t-StopCoreService             -tcs  Stops the core service, if it is running. \n"
            "\t-ShowReturnCodes             -src  Prints the return codes as a JSON formatted list. \n"
            "\t-Help                        -h    Prints this help. \n"
            "\n";

        using Codes = std::vector<std::pair<std::string, int>>;
        // Shared by the enable and disable background-automation entries, which list the same five
        // codes in the same order.
        const Codes s_backgroundAutomationCodes = {{"Success", 0},
                                                   {"Failed", 1},
                                                   {"Platform Unsupported", -1},
                                                   {"OS Version Unsupported", -2},
                                                   {"Missing Rights", -3}};
        // Shared by both HID commands and all four core-service commands; here Missing Rights is
        // -2, while the background-automation commands use -2 for OS Version Unsupported.
        const Codes s_changeCodes = {{"Success", 0}, {"Failed", 1}, {"Platform Unsupported", -1}, {"Missing Rights", -2}};

        // Thirteen parameters in the order the tool prints them, starting with None for the run as
        // a whole; only the final entry passes true, so it alone ends without a comma.
        const std::string s_codeTable = CodeTable(
            CodeTableParameter("None", {{"Success", 0}, {"Wrong Parameter(s)", -1}, {"Setup Failed", -2}}, false) +
            CodeTableParameter("EnableBackgroundAutomation", s_backgroundAutomationCodes, false) +
            CodeTableParameter("DisableBackgroundAutomation", s_backgroundAutomationCodes, false) +
            CodeTableParameter("CheckBackgroundAutomation",
                               {{"Success", 0}, {"Platform Unsupported", -1}, {"OS Version Unsupported", -2}}, false) +
            CodeTableParameter("FixBackgroundAutomation", {{"Success", 0}, {"Failed", 1}, {"Platform Unsupported", -1}},
                               false) +
            CodeTableParameter("CheckOpenGL", {{"Success", 0}, {"Failed", 1}, {"Platform Unsupported", -1}}, false) +
            CodeTableParameter("CheckHidOverUsb", {{"Success", 0}, {"Platform Unsupported", -1}}, false) +
            CodeTableParameter("EnableHidOverUsb", s_changeCodes, false) +
            CodeTableParameter("DisableHidOverUsb", s_changeCodes, false) +
            CodeTableParameter("InstallCoreService", s_changeCodes, false) +
            CodeTableParameter("UninstallCoreService", s_changeCodes, false) +
            CodeTableParameter("StartCoreService", s_changeCodes, false) +
            CodeTableParameter("StopCoreService", s_changeCodes, true));

        // Code -1 becomes exit status 255, since only the low eight bits of the status reach the
        // parent (-1 & 0xFF = 255).
        const std::string s_wrongParameters = ResultDocument("Wrong Parameter(s)", -1);
        // Expands to {"name": "Platform Unsupported", "code": -1, "data": {"previous": false}};
        // the commands that change a setting report "previous", and the checks report "value".
        const std::string s_unsupportedPrevious = ResultDocument("Platform Unsupported", -1, "\"previous\": false");
        const std::string s_unsupportedValue = ResultDocument("Platform Unsupported", -1, "\"value\": false");

        // No X display: apart from the OpenGL probe, no command needs one.
        ChildOptions WithoutDisplay()
        {
            ChildOptions options;
            // A nullopt entry stands for the variable being unset in the child, which is why the
            // OpenGL probe below fails with version false.
            options.environment["DISPLAY"] = std::nullopt;
            return options;
        }

        class TessalyCommandLineTest : public ::testing::TestWithParam<CommandLineCase>
        {
        protected:
            // Built anew for each parameter, so every case gets its own alias and an empty HOME,
            // and no state carries over from one case to the next.
            ProgramRunner m_tessaly{s_tessaly};
        };
    }

    TEST_P(TessalyCommandLineTest, PrintsAndExitsAsExpected)
    {
        const CommandLineCase& commandLineCase = GetParam();
        const ChildResult result = m_tessaly.Run(commandLineCase.arguments, WithoutDisplay());
        // A run ended by a signal has no exit code worth comparing, so the test stops here.
        ASSERT_EQ(result.signal, std::nullopt);
        EXPECT_EQ(result.exitCode, commandLineCase.exitCode);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, commandLineCase.out);
    }

    // Long and short names are both accepted, with one dash or two. The cases also rank the
    // arguments: a wrong argument beats help, help beats the code table, and the code table beats
    // any command. The lambda turns each case's name into the test's suffix.
    INSTANTIATE_TEST_SUITE_P(
        Tessaly, TessalyCommandLineTest,
        ::testing::Values(
            CommandLineCase{"NoArgument", {}, s_help, 0},
            CommandLineCase{"Help", {"-h"}, s_help, 0},
            CommandLineCase{"HelpWithLongName", {"--Help"}, s_help, 0},
            CommandLineCase{"HelpBeforeCommand", {"-ehu", "-h"}, s_help, 0},
            CommandLineCase{"HelpBeforeCodeTable", {"-src", "-Help"}, s_help, 0},
            CommandLineCase{"CodeTable", {"-src"}, s_codeTable, 0},
            CommandLineCase{"CodeTableBeforeCommand", {"--ShowReturnCodes", "-dhu"}, s_codeTable, 0},
            CommandLineCase{"UnknownOption", {"-x"}, s_wrongParameters, 255},
            CommandLineCase{"UnknownOptionWithHelp", {"-h", "-x"}, s_wrongParameters, 255},
            CommandLineCase{"BareWord", {"chu"}, s_wrongParameters, 255},
            CommandLineCase{"DashOnly", {"-"}, s_wrongParameters, 255},
            CommandLineCase{"EmptyArgument", {""}, s_wrongParameters, 255},
            CommandLineCase{"SwitchGivenAValue", {"-chu", "true"}, s_wrongParameters, 255},
            // Every command of the other platform stops at its platform check.
            CommandLineCase{"EnableBackgroundAutomation", {"-eba"}, s_unsupportedPrevious, 255},
            CommandLineCase{"DisableBackgroundAutomation", {"--DisableBackgroundAutomation"}, s_unsupportedPrevious,
                            255},
            CommandLineCase{"CheckBackgroundAutomation", {"-cba"}, s_unsupportedValue, 255},
            CommandLineCase{"FixBackgroundAutomation", {"-FixBackgroundAutomation"}, s_unsupportedValue, 255},
            CommandLineCase{"InstallCoreService", {"-ics"}, s_unsupportedPrevious, 255},
            CommandLineCase{"UninstallCoreService", {"--ucs"}, s_unsupportedPrevious, 255},
            CommandLineCase{"StartCoreService", {"-StartCoreService"}, s_unsupportedPrevious, 255},
            CommandLineCase{"StopCoreService", {"-tcs"}, s_unsupportedPrevious, 255},
            // One command runs: the first of the fixed order, whatever the order given.
            CommandLineCase{"CheckBeforeOtherCommands", {"-ics", "-ehu", "-cba"}, s_unsupportedValue, 255},
            CommandLineCase{"DisableBeforeEnable", {"-eba", "-dba"}, s_unsupportedPrevious, 255},
            // Without a display the probe makes no window.
            CommandLineCase{"CheckOpenGLWithoutDisplay", {"-cgl"}, ResultDocument("Failed", 1, "\"version\": false"), 1},
            CommandLineCase{"CheckOpenGLBeforeHidCommands", {"-ehu", "--CheckOpenGL", "-dhu"},
                            ResultDocument("Failed", 1, "\"version\": false"), 1}),
        [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

    // Parses the code table as JSON rather than comparing text, so the document's shape is checked
    // apart from its layout.
    TEST(TessalyCodeTableTest, IsValidJsonWithThirteenParameters)
    {
        const ProgramRunner tessaly(s_tessaly);
        const ChildResult result = tessaly.Run({"-src"}, WithoutDisplay());
        rapidjson::Document document;
        document.Parse(result.out.c_str());
        ASSERT_FALSE(document.HasParseError());
        ASSERT_EQ(document["parameters"].Size(), 13u);
        // Index 6 counts None as 0; the four background-automation entries and CheckOpenGL come
        // before it.
        EXPECT_STREQ(document["parameters"][6]["name"].GetString(), "CheckHidOverUsb");
    }

    // The run goes on without HOME; only the directory cache misses it.
    TEST(TessalyEnvironmentTest, RunsWithoutHome)
    {
        const ProgramRunner tessaly(s_tessaly);
        ChildOptions options = WithoutDisplay();
        // Run adds HOME with try_emplace, which leaves an existing key alone, so this nullopt
        // stays and the child really starts without HOME.
        options.environment["HOME"] = std::nullopt;
        const ChildResult result = tessaly.Run({"-ics"}, options);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, s_unsupportedPrevious);
    }

    TEST(TessalyInstanceTest, EndsAnotherRunningCopyFirst)
    {
        const ProgramRunner tessaly(s_tessaly);
        TempFolder folder;
        // Another program under the same executable name.
        const std::string other = folder.GetPath() + "/" + std::filesystem::path(tessaly.GetPath()).filename().string();
        // A copy of sleep under the tool's file name, in a different folder, so it matches by name
        // but not by path.
        std::filesystem::copy_file("/bin/sleep", other);
        // Sleeps 60 s, far longer than the wait below, so it can only end in time if something
        // kills it.
        BackgroundChild running({other, "60"});
        const std::string exe = "/proc/" + std::to_string(running.GetPid()) + "/exe";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::error_code error;
        // Until exec completes, the child's /proc exe link still names the test binary; polling
        // every millisecond for up to 10 s makes sure the name matches before Tessaly looks for
        // it. On error, read_symlink gives an empty path, and the loop keeps going.
        while (std::filesystem::read_symlink(exe, error) != other && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        // The command itself only reaches its platform check; the test is about what happens
        // before that.
        const ChildResult result = tessaly.Run({"-ics"}, WithoutDisplay());
        EXPECT_EQ(result.out, s_unsupportedPrevious);
        const std::optional<int> status = running.Wait(std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value());
        // The copy must have been killed with SIGKILL rather than ending on its own or on a
        // gentler signal.
        ASSERT_TRUE(WIFSIGNALED(*status));
        EXPECT_EQ(WTERMSIG(*status), SIGKILL);
    }
}
