// The error handler's reports as a program produces them: standard error, dump files and
// the way the process ends.

#include "Support/BuildTree.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using Orvia::Tests::ChildOptions;
    using Orvia::Tests::ChildResult;
    using Orvia::Tests::ReadFile;
    using Orvia::Tests::TempFolder;

    const std::string programFile = ORVIA_SOURCE_DIR "/Tests/System/Error/ErrorReportProgram.cpp";
    // Local time is UTC + 5:30 in the programs, so that a stamp in UTC would show.
    const char* const zone = "ORV-05:30";
    constexpr long zoneOffset = 5 * 3600 + 30 * 60;

    const std::string abortUnhandled =
        "Signal 'SIGABRT' was raised due to an abnormal condition like an unhandled exception.\n";
    const std::string termUnknown = "Signal 'SIGTERM' was raised to terminate the program due to an unknown reason.\n";
    const std::string segvText = "Signal 'SIGSEGV' was raised due to an invalid memory access (segmentation fault).\n";

    long Now()
    {
        return static_cast<long>(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
    }

    std::string LocalStamp(long time)
    {
        const std::time_t shifted = time + zoneOffset;
        std::tm local{};
        gmtime_r(&shifted, &local);
        char stamp[32];
        std::strftime(stamp, sizeof(stamp), "%FT%H-%M-%S", &local);
        return stamp;
    }

    std::vector<std::string> FileNames(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The call-stack lines of the sites that the program announced on standard output; its
    // other lines are passed over.
    std::vector<std::string> AnnouncedSites(const std::string& output)
    {
        std::vector<std::string> sites;
        std::istringstream lines(output);
        for (std::string text; std::getline(lines, text);)
        {
            std::istringstream fields(text);
            unsigned line = 0;
            std::string function;
            std::string rest;
            if (fields >> line >> function && !(fields >> rest))
            {
                sites.push_back("\t[0]: " + programFile + " at " + std::to_string(line) + ": " + function + "\n");
            }
        }
        return sites;
    }

    struct ProgramRun
    {
        TempFolder home;
        ChildResult result;
        long started = 0;
        long ended = 0;

        std::filesystem::path DumpFolder() const { return std::filesystem::path(home.GetPath()) / ".orvia" / "Logs"; }

        // The base name of a dump file written during the run, when it fits one second of it.
        std::optional<std::string> FindBase(const std::string& prefix, const std::vector<std::string>& names) const
        {
            for (long time = started; time <= ended; ++time)
            {
                const std::string base = prefix + LocalStamp(time);
                if (std::find(names.begin(), names.end(), base + ".log") != names.end())
                {
                    return base;
                }
            }
            return std::nullopt;
        }
    };

    using Environment = std::map<std::string, std::optional<std::string>>;

    std::unique_ptr<ProgramRun> RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                           const std::string& workingDirectory = {},
                                           const Environment& environment = {})
    {
        auto run = std::make_unique<ProgramRun>();
        ChildOptions options;
        options.environment["HOME"] = run->home.GetPath();
        options.environment["TZ"] = zone;
        for (const auto& [name, value] : environment)
        {
            options.environment[name] = value;
        }
        options.workingDirectory = workingDirectory;
        options.timeout = std::chrono::seconds(20);
        std::vector<std::string> command{Orvia::Tests::TestBinDirectory() + "/" + program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        run->started = Now();
        run->result = Orvia::Tests::RunChild(command, options);
        run->ended = Now();
        return run;
    }

    std::unique_ptr<ProgramRun> RunReport(const std::vector<std::string>& arguments,
                                          const Environment& environment = {})
    {
        return RunProgram("ErrorReportProgram", arguments, {}, environment);
    }

    TEST(ErrorReport, AssertionWritesDumpFileAndStandardErrorThenAborts)
    {
        const auto run = RunReport({"assert"});
        const std::vector<std::string> sites = AnnouncedSites(run->result.out);
        ASSERT_EQ(sites.size(), 1U);
        const std::string report = "Assertion: value + value == 3\n"
                                   "\tMessage: Arithmetic is broken.\n"
                                   "\n"
                                   "Callstack:\n" +
                                   sites[0];
        // The abort that follows reports nothing on standard error.
        EXPECT_EQ(run->result.err, report);
        EXPECT_EQ(run->result.signal, SIGABRT);

        const std::vector<std::string> names = FileNames(run->DumpFolder());
        ASSERT_EQ(names.size(), 1U);
        const auto base = run->FindBase("ErrorReportProgram_ERROR_", names);
        ASSERT_TRUE(base) << names[0];
        EXPECT_EQ(ReadFile((run->DumpFolder() / (*base + ".log")).string()), report);
    }

    // The line of the single-line assertion in a framework source that holds `message`.
    unsigned LineOf(const std::string& source, const std::string& message)
    {
        std::ifstream file(ORVIA_SOURCE_DIR "/Source/" + source);
        std::string text;
        for (unsigned line = 1; std::getline(file, text); ++line)
        {
            if (text.find("ORVIA_ASSERT(") != std::string::npos && text.find(message) != std::string::npos)
            {
                return line;
            }
        }
        return 0;
    }

    TEST(ErrorReport, SecondApplicationObjectFailsBeforeMain)
    {
        const TempFolder workingDirectory;
        const auto run = RunProgram("SecondApplicationProgram", {}, workingDirectory.GetPath());
        const std::string message = "There shall be only one application instance.";
        const unsigned line = LineOf("System/Runtime/Application.cpp", message);
        ASSERT_NE(line, 0U);
        // The location is the framework's source, shortened to the part after "Source".
        const std::string report = "Assertion: s_instance == nullptr\n"
                                   "\tMessage: " +
                                   message +
                                   "\n"
                                   "\n"
                                   "Callstack:\n"
                                   "\t[0]: /System/Runtime/Application.cpp at " +
                                   std::to_string(line) + ": Application\n";
        EXPECT_EQ(run->result.err, report);
        EXPECT_EQ(run->result.signal, SIGABRT);

        // Before the framework start there is no dump folder and no name: the working
        // directory gets a file that begins with "ERROR_".
        const std::vector<std::string> names = FileNames(workingDirectory.GetPath());
        ASSERT_EQ(names.size(), 1U);
        const auto base = run->FindBase("ERROR_", names);
        ASSERT_TRUE(base) << names[0];
        EXPECT_EQ(ReadFile(workingDirectory.GetPath() + "/" + *base + ".log"), report);
    }

    TEST(ErrorReport, UnhandledFrameworkExceptionIsReportedAndAborts)
    {
        const auto run = RunReport({"unhandled"});
        const std::vector<std::string> sites = AnnouncedSites(run->result.out);
        ASSERT_EQ(sites.size(), 1U);
        const std::string report = "Unhandled Exception: Orvia::Exception\n"
                                   "\tMessage: Startup went wrong.\n"
                                   "\tCode:    0x0000000100020002\n"
                                   "\n"
                                   "Callstack:\n" +
                                   sites[0];
        EXPECT_EQ(run->result.err, report + abortUnhandled);
        EXPECT_EQ(run->result.signal, SIGABRT);

        const std::vector<std::string> names = FileNames(run->DumpFolder());
        ASSERT_EQ(names.size(), 1U);
        EXPECT_EQ(ReadFile((run->DumpFolder() / names[0]).string()), report);
    }

    TEST(ErrorReport, HandledReportsGoToNumberedFilesAndTheProgramGoesOn)
    {
        const auto run = RunReport({"handled"});
        const std::vector<std::string> sites = AnnouncedSites(run->result.out);
        ASSERT_EQ(sites.size(), 2U);
        const std::string reports[] = {
            "Exception: std::exception\n"
            "\tMessage: Handled standard failure.\n",
            "Exception: Orvia::Exception\n"
            "\tMessage: Failed to initialize log file.\n"
            "\tCode:    0x0000000200020002\n"
            "\n"
            "Callstack:\n" +
                sites[0],
            // The composed message ends with a line feed: an empty line follows it.
            "Exception: Orvia::SystemCreationException\n"
            "\tMessage: Creation of system failed.\n"
            "\t\t System name: LogSystem\n"
            "\t\t GUID: {4392DED5-2813-410E-A3BB-393A4153F1F9}\n"
            "\n"
            "\tCode:    0x0000000200640002\n"
            "\n"
            "Callstack:\n" +
                sites[1],
        };
        EXPECT_NE(run->result.out.find("continued\n"), std::string::npos);
        // No unhandled exception was reported, so a later SIGTERM gives the unknown reason.
        EXPECT_EQ(run->result.err, reports[0] + reports[1] + reports[2] + termUnknown);
        EXPECT_EQ(run->result.signal, SIGABRT);

        // Three reports within one second.
        const std::vector<std::string> names = FileNames(run->DumpFolder());
        ASSERT_EQ(names.size(), 3U);
        const auto base = run->FindBase("ErrorReportProgram_ERROR_", names);
        ASSERT_TRUE(base) << names[0];
        const std::string files[] = {*base + ".log", *base + "_1.log", *base + "_2.log"};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(ReadFile((run->DumpFolder() / files[i]).string()), reports[i]) << files[i];
        }
    }

    // The log lines of the program's output, from the stream name on.
    std::vector<std::string> LogLines(const std::string& output)
    {
        std::vector<std::string> lines;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);)
        {
            const std::size_t stamp = line.find("Z | ");
            if (line.starts_with("[") && stamp != std::string::npos)
            {
                lines.push_back(line.substr(stamp + 4));
            }
        }
        return lines;
    }

    // "\t[0]: FILE at LINE: FUNCTION\n" as the log line names the site.
    std::string LoggedSite(const std::string& site)
    {
        const std::size_t at = site.rfind(" at ");
        const std::size_t colon = site.find(": ", at);
        return "in file '" + site.substr(6, at - 6) + "', line '" + site.substr(at + 4, colon - at - 4) +
               "', function '" + site.substr(colon + 2, site.size() - colon - 3) + "'";
    }

    TEST(ErrorReport, ReportsBecomeLogLinesOnceTheHandlerHasALogger)
    {
        const auto run = RunReport({"logged"});
        const std::vector<std::string> sites = AnnouncedSites(run->result.out);
        ASSERT_EQ(sites.size(), 2U) << run->result.out;
        // Reports go straight to the logger on the Default stream, exceptions as errors and
        // assertions as critical; the abort that follows is an ordinary statement of the
        // handler's own source, on System.
        const std::vector<std::string> expected{
            "Default] Error: Exception: 'Orvia::Exception' " + LoggedSite(sites[0]) +
                " with message: Startup went wrong.",
            "Default] Critical: Condition: 'value + value == 3' " + LoggedSite(sites[1]) +
                " with message: Arithmetic is broken.",
            "System] Info: Shutting down due to a forced abortion or error.",
        };
        EXPECT_EQ(LogLines(run->result.out), expected);
        EXPECT_EQ(run->result.signal, SIGABRT);
    }

    TEST(ErrorReport, SigtermAfterAnUnhandledExceptionReportNamesIt)
    {
        const auto run = RunReport({"unhandled-report"});
        EXPECT_EQ(run->result.err,
                  "Unhandled Exception: std::exception\n"
                  "\tMessage: Reported as unhandled.\n"
                  "Signal 'SIGTERM' was raised to terminate the program due to an unhandled exception.\n");
        EXPECT_EQ(run->result.signal, SIGABRT);
    }

    struct SignalCase
    {
        std::vector<std::string> arguments;
        std::string text;

        friend void PrintTo(const SignalCase& value, std::ostream* os) { *os << value.arguments.front(); }
    };

    class SignalReportTest : public testing::TestWithParam<SignalCase>
    {
    };

    TEST_P(SignalReportTest, WritesItsTextAndEndsByAbort)
    {
        const auto run = RunReport(GetParam().arguments);
        EXPECT_EQ(run->result.err, GetParam().text + "\n");
        EXPECT_EQ(run->result.signal, SIGABRT);
        // Signal reports write no dump file.
        EXPECT_TRUE(FileNames(run->DumpFolder()).empty());
    }

    INSTANTIATE_TEST_SUITE_P(
        Signals, SignalReportTest,
        testing::Values(
            SignalCase{{"raise", "TERM"}, "Signal 'SIGTERM' was raised to terminate the program due to an unknown reason."},
            SignalCase{{"raise", "INT"},
                       "Signal 'SIGINT' was raised (most likely by an user, script, etc.) to initiate an interruption "
                       "of program execution."},
            SignalCase{{"segfault"}, "Signal 'SIGSEGV' was raised due to an invalid memory access (segmentation fault)."},
            SignalCase{{"raise", "SEGV"},
                       "Signal 'SIGSEGV' was raised due to an invalid memory access (segmentation fault)."},
            SignalCase{{"divide"},
                       "Signal 'SIGFPE' was raised to due to an erronouse arithmetic operation such as a divide by "
                       "zero."},
            SignalCase{{"raise", "ILL"},
                       "Signal 'SIGILL' was raised to due to an invalid instruction. Executable may be invalid."},
            SignalCase{{"raise", "ABRT"}, "Signal 'SIGABRT' was raised due to an unknown abnormal condition."}),
        [](const testing::TestParamInfo<SignalCase>& info) {
            std::string name;
            for (const std::string& argument : info.param.arguments)
            {
                for (char character : argument)
                {
                    if (std::isalnum(static_cast<unsigned char>(character)))
                    {
                        name += character;
                    }
                }
            }
            return name;
        });

    TEST(ErrorReport, FaultWhileAbortingEndsByTheFaultInsteadOfLooping)
    {
        const auto run = RunReport({"fault-while-aborting"});
        ASSERT_FALSE(run->result.signal == SIGKILL) << "the program hung";
        const std::vector<std::string> sites = AnnouncedSites(run->result.out);
        ASSERT_EQ(sites.size(), 1U);
        // The fault is reported once, then ends the process with its default action.
        EXPECT_EQ(run->result.err, "Assertion: s_mode.empty()\n"
                                   "\tMessage: Mode must be empty.\n"
                                   "\n"
                                   "Callstack:\n" +
                                       sites[0] + segvText);
        EXPECT_EQ(run->result.signal, SIGSEGV);
    }

    struct UnwindingCase
    {
        std::string signal;
        std::string text;
        std::optional<int> exitCode;
        std::optional<int> endSignal;

        friend void PrintTo(const UnwindingCase& value, std::ostream* os) { *os << value.signal; }
    };

    class SignalWhileUnwindingTest : public testing::TestWithParam<UnwindingCase>
    {
    };

    TEST_P(SignalWhileUnwindingTest, ReportsTheExceptionBeingHandled)
    {
        const UnwindingCase& unwinding = GetParam();
        const auto run = RunReport({"signal-while-unwinding", unwinding.signal});
        const std::string report = "Unhandled Exception: std::exception\n"
                                   "\tMessage: Being handled.\n";
        EXPECT_EQ(run->result.err, unwinding.text + "Signal handler detected unhandled exceptions.\n" + report);
        EXPECT_EQ(run->result.exitCode, unwinding.exitCode);
        EXPECT_EQ(run->result.signal, unwinding.endSignal);
        const std::vector<std::string> names = FileNames(run->DumpFolder());
        ASSERT_EQ(names.size(), 1U);
        EXPECT_EQ(ReadFile((run->DumpFolder() / names[0]).string()), report);
    }

    // SIGTERM returns to the program, which goes on; a fault would return into the faulting
    // code and ends by its default action instead.
    INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileUnwindingTest,
                             testing::Values(UnwindingCase{"TERM", termUnknown, 0, std::nullopt},
                                             UnwindingCase{"SEGV", segvText, std::nullopt, SIGSEGV}),
                             [](const testing::TestParamInfo<UnwindingCase>& info) { return info.param.signal; });
}

namespace
{
    const std::string detected = "Signal handler detected unhandled exceptions.\n";

    // An assertion or a signal while an exception unwinds, before any handler caught it: the
    // process ends once, by SIGABRT, instead of aborting again and again from within the
    // SIGABRT handler until its stack overflows.
    TEST(ErrorReport, AssertionWhileUnwindingEndsOnce)
    {
        const auto run = RunReport({"assert-while-unwinding-nothing-handled"});
        ASSERT_NE(run->result.signal, SIGKILL) << "the program hung";
        const std::vector<std::string> sites = AnnouncedSites(run->result.out);
        ASSERT_EQ(sites.size(), 1U);
        EXPECT_EQ(run->result.err, "Assertion: s_mode.empty()\n"
                                   "\tMessage: Mode must be empty.\n"
                                   "\n"
                                   "Callstack:\n" +
                                       sites[0]);
        EXPECT_EQ(run->result.signal, SIGABRT);
        EXPECT_EQ(FileNames(run->DumpFolder()).size(), 1U);
    }

    TEST(ErrorReport, SignalWhileUnwindingWithNothingToReportEndsOnce)
    {
        const auto run = RunReport({"signal-while-unwinding-nothing-handled", "TERM"});
        ASSERT_NE(run->result.signal, SIGKILL) << "the program hung";
        EXPECT_EQ(run->result.err, termUnknown + detected);
        EXPECT_EQ(run->result.signal, SIGABRT);
        EXPECT_EQ(run->result.out.find("continued"), std::string::npos);
        EXPECT_TRUE(FileNames(run->DumpFolder()).empty());
    }

    // The log file the program announced on standard output.
    std::string LogFileOf(const std::string& output)
    {
        const std::size_t start = output.find("log file ");
        if (start == std::string::npos)
        {
            return {};
        }
        const std::size_t end = output.find('\n', start);
        return ReadFile(output.substr(start + 9, end - start - 9));
    }

    const std::string termLine = "System] Error: Signal 'SIGTERM' was raised to terminate the program due to an "
                                 "unknown reason.";
    const std::string abortLine = "System] Info: Shutting down due to a forced abortion or error.";

    TEST(ErrorReport, SignalLinesReachStandardOutputAndTheLogFile)
    {
        const auto run = RunReport({"signal-logged", "TERM"});
        EXPECT_EQ(run->result.err, termUnknown);
        EXPECT_EQ(run->result.signal, SIGABRT);
        EXPECT_EQ(LogLines(run->result.out), (std::vector<std::string>{termLine, abortLine}));
        EXPECT_EQ(LogLines(LogFileOf(run->result.out)), (std::vector<std::string>{termLine, abortLine}));
    }

    // The fault of an overflowed stack, on the main thread or on one the framework started, is
    // reported like any other: the handler runs on a stack of its own.
    TEST(ErrorReport, StackOverflowIsReportedAndLogged)
    {
        const std::string segvLine = "System] Error: " + segvText.substr(0, segvText.size() - 1);
        for (const std::string mode : {"stack-overflow", "stack-overflow-in-thread"})
        {
            SCOPED_TRACE(mode);
            const auto run = RunReport({mode});
            EXPECT_EQ(run->result.err, segvText);
            EXPECT_EQ(run->result.signal, SIGABRT);
            EXPECT_EQ(LogLines(run->result.out), (std::vector<std::string>{segvLine, abortLine}));
            EXPECT_EQ(LogLines(LogFileOf(run->result.out)), (std::vector<std::string>{segvLine, abortLine}));
        }
    }

    // A signal while the log file's lock is held, by the interrupted thread itself (as the
    // logger's shutdown holds it) or by another thread: the handler neither fails on the lock
    // nor waits for it. The line reaches standard output; the log file is skipped.
    class SignalWhileLogLockedTest : public testing::TestWithParam<const char*>
    {
    };

    TEST_P(SignalWhileLogLockedTest, SkipsTheLogFileAndEnds)
    {
        const auto run = RunReport({GetParam(), "TERM"});
        ASSERT_NE(run->result.signal, SIGKILL) << "the program hung";
        EXPECT_EQ(run->result.err, termUnknown);
        EXPECT_EQ(run->result.signal, SIGABRT);
        EXPECT_EQ(LogLines(run->result.out), (std::vector<std::string>{termLine, abortLine}));
        EXPECT_TRUE(LogLines(LogFileOf(run->result.out)).empty());
        // The log file is the only file: no dump file of a report that should not be.
        EXPECT_EQ(FileNames(run->DumpFolder()).size(), 1U);
    }

    INSTANTIATE_TEST_SUITE_P(Holders, SignalWhileLogLockedTest,
                             testing::Values("signal-while-log-locked-same-thread",
                                             "signal-while-log-locked-other-thread"),
                             [](const testing::TestParamInfo<const char*>& info) {
                                 return std::string(info.param).ends_with("same-thread") ? "SameThread"
                                                                                         : "OtherThread";
                             });

    // Every allocation goes through the heap's lock (no per-thread cache), so that an
    // allocation in the handler would wait for the lock that the interrupted malloc holds.
    TEST(ErrorReport, SignalInsideMallocIsLoggedWithoutAllocating)
    {
        const auto run =
            RunReport({"signal-inside-malloc", "TERM"}, {{"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0"}});
        ASSERT_NE(run->result.signal, SIGKILL) << "the program hung";
        EXPECT_EQ(run->result.err, termUnknown);
        EXPECT_EQ(run->result.signal, SIGABRT);
        EXPECT_EQ(LogLines(run->result.out), (std::vector<std::string>{termLine, abortLine}));
    }

    // Without a usable HOME there is no user folder: reports reach standard error only, and
    // nothing is written into the current folder.
    TEST(ErrorReport, WithoutHomeReportsReachStandardErrorOnly)
    {
        for (const std::optional<std::string>& home :
             {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative")})
        {
            const TempFolder workingDirectory;
            const auto run = RunProgram("ErrorReportProgram", {"unhandled"}, workingDirectory.GetPath(),
                                        {{"HOME", home}});
            EXPECT_TRUE(run->result.err.starts_with("Unhandled Exception: Orvia::Exception\n")) << run->result.err;
            EXPECT_EQ(run->result.signal, SIGABRT);
            EXPECT_TRUE(FileNames(workingDirectory.GetPath()).empty()) << home.value_or("(unset)");
        }
    }
}
