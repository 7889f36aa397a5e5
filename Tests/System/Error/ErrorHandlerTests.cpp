// The error handler's dump folder and file names, and the reports that return.

#include "Support/CapturedOutput.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestLogger.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Utilities/WideString.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    using namespace Orvia::System;
    using Error::ErrorHandler;
    using Orvia::Tests::ReadFile;
    namespace fs = std::filesystem;

    // 13:45:07 local time on 1 May 2025, with local time at UTC + 2.
    constexpr long reportTime = 1746099907;

    // Every test works on the one ErrorHandler singleton, with the application's user folder
    // pointed into a fresh temporary folder. Each test that needs the handler calls Initialize
    // itself, and TearDown clears the logger pointer that a test may have set on the singleton.
    class ErrorHandlerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fixed POSIX zone two hours east of UTC makes reportTime format to the same local
            // name on every machine; tzset makes the C library reread TZ before any time is
            // converted.
            setenv("TZ", "ORV-02", 1);
            tzset();
            m_application.m_configCache.m_userFolder = Utilities::Utf8ToWide(UserFolder().string());
        }

        void TearDown() override { ErrorHandler::s_instance.m_logger = nullptr; }

        fs::path UserFolder() const { return fs::path(m_folder.GetPath()) / ".orvia"; }
        fs::path LogsFolder() const { return UserFolder() / "Logs"; }

        // Asks for the name a report at reportTime would get, without creating the file; the
        // numbered suffix depends on which names already exist in the logs folder.
        std::string NextPath() const
        {
            std::wstring path;
            EXPECT_TRUE(ErrorHandler::s_instance.GenerateDumpingFilePath(reportTime, path));
            return Utilities::WideToUtf8(path);
        }

        Orvia::Tests::TempFolder m_folder;
        Runtime::Application m_application{L"Pallwick"};
        ErrorHandler& m_handler = ErrorHandler::s_instance;
    };

    TEST_F(ErrorHandlerTest, InitializeCreatesTheLogsFolderWithItsParents)
    {
        ASSERT_FALSE(fs::exists(UserFolder()));
        EXPECT_TRUE(m_handler.Initialize(m_application));
        EXPECT_TRUE(fs::is_directory(LogsFolder()));
    }

    TEST_F(ErrorHandlerTest, InitializeUsesAnExistingFolderAndCreatesNothing)
    {
        fs::create_directories(LogsFolder());
        EXPECT_TRUE(m_handler.Initialize(m_application));
        EXPECT_TRUE(fs::is_empty(LogsFolder()));
        // The user folder holds only the Logs folder, which stays empty.
        EXPECT_EQ(std::distance(fs::directory_iterator(UserFolder()), fs::directory_iterator()), 1);
        // The name is the application's from now on.
        EXPECT_EQ(NextPath(), (LogsFolder() / "Pallwick_ERROR_2025-05-01T13-45-07.log").string());
    }

    TEST_F(ErrorHandlerTest, InitializePassesFileSystemErrorsOn)
    {
        // A file where the user folder belongs makes the folder creation fail, and the filesystem
        // error reaches the caller instead of a false result.
        Orvia::Tests::WriteFile(UserFolder().string(), "a file where the user folder belongs");
        EXPECT_THROW(m_handler.Initialize(m_application), fs::filesystem_error);
    }

    TEST_F(ErrorHandlerTest, ReportsWithinOneSecondGetNumberedNames)
    {
        ASSERT_TRUE(m_handler.Initialize(m_application));
        const std::string base = (LogsFolder() / "Pallwick_ERROR_2025-05-01T13-45-07").string();
        // Writing each file takes its name, so the next call moves on: first the base name, then
        // _1, then _2.
        for (const std::string suffix : {".log", "_1.log", "_2.log"})
        {
            const std::string path = NextPath();
            EXPECT_EQ(path, base + suffix);
            Orvia::Tests::WriteFile(path, "");
        }
    }

    TEST_F(ErrorHandlerTest, EmptyNameStartsWithError)
    {
        // With no application name, the file name has no leading underscore.
        m_application.m_name.clear();
        ASSERT_TRUE(m_handler.Initialize(m_application));
        EXPECT_EQ(NextPath(), (LogsFolder() / "ERROR_2025-05-01T13-45-07.log").string());
    }

    TEST_F(ErrorHandlerTest, HandledStandardExceptionIsReportedAndReturns)
    {
        ASSERT_TRUE(m_handler.Initialize(m_application));
        Orvia::Tests::CapturedOutput capturedErrors{Orvia::Tests::StandardStream::Error};
        m_handler.OnException(std::runtime_error("Disk full."), true);
        // The report names std::exception even for a runtime_error, and the same text goes both to
        // standard error and to the dump file.
        const std::string report = "Exception: std::exception\n\tMessage: Disk full.\n";
        EXPECT_EQ(capturedErrors.Take(), report);
        ASSERT_EQ(std::distance(fs::directory_iterator(LogsFolder()), fs::directory_iterator()), 1);
        EXPECT_EQ(ReadFile(fs::directory_iterator(LogsFolder())->path().string()), report);
    }

    TEST_F(ErrorHandlerTest, MissingDumpFolderStillReportsToStandardError)
    {
        ASSERT_TRUE(m_handler.Initialize(m_application));
        // Removing the folder after Initialize shows that the report neither needs the folder nor
        // recreates it.
        fs::remove(LogsFolder());
        Orvia::Tests::CapturedOutput capturedErrors{Orvia::Tests::StandardStream::Error};
        m_handler.OnException(std::runtime_error("Folder gone."), true);
        EXPECT_EQ(capturedErrors.Take(), "Exception: std::exception\n\tMessage: Folder gone.\n");
        EXPECT_FALSE(fs::exists(LogsFolder()));
    }

    // A dangling symbolic link takes its name: the report never creates the link's target.
    TEST_F(ErrorHandlerTest, DumpFileIsNeverWrittenThroughALink)
    {
        ASSERT_TRUE(m_handler.Initialize(m_application));
        const fs::path target = fs::path(m_folder.GetPath()) / "target";
        // A dangling link counts as taken, so the next name gets the _1 suffix.
        fs::create_directory_symlink(target, LogsFolder() / "Pallwick_ERROR_2025-05-01T13-45-07.log");
        EXPECT_EQ(NextPath(), (LogsFolder() / "Pallwick_ERROR_2025-05-01T13-45-07_1.log").string());

        // A report names its file after the current second: links wait at the names of the
        // seconds around it.
        const long now = static_cast<long>(std::time(nullptr));
        std::vector<fs::path> links;
        // Links cover the time from one second before now to three seconds after, so the report's
        // time lands on a linked name as long as the report happens within that window; each link
        // points to a different missing target.
        for (long time = now - 1; time <= now + 3; ++time)
        {
            std::wstring path;
            ASSERT_TRUE(m_handler.GenerateDumpingFilePath(time, path));
            links.emplace_back(Utilities::WideToUtf8(path));
            fs::create_symlink(target.string() + std::to_string(time), links.back());
        }
        Orvia::Tests::CapturedOutput capturedErrors{Orvia::Tests::StandardStream::Error};
        m_handler.OnException(std::runtime_error("Through a link."), true);
        const std::string report = "Exception: std::exception\n\tMessage: Through a link.\n";
        EXPECT_EQ(capturedErrors.Take(), report);

        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(LogsFolder()))
        {
            if (!entry.is_symlink())
            {
                files.push_back(entry.path());
            }
        }
        ASSERT_EQ(files.size(), 1U);
        // The report's only real file skipped the linked base name and took the first numbered
        // one.
        EXPECT_TRUE(files[0].stem().string().ends_with("_1")) << files[0];
        EXPECT_EQ(ReadFile(files[0].string()), report);
        for (const fs::path& link : links)
        {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            // exists follows the link, so false here means no target was created.
            EXPECT_FALSE(fs::exists(link)) << link;
        }
    }

    // Without a user folder the reports reach standard error only: no dump file, and none in
    // the current folder instead.
    TEST_F(ErrorHandlerTest, WithoutUserFolderNoDumpFileIsWritten)
    {
        m_application.m_configCache.m_userFolder.clear();
        const fs::path previous = fs::current_path();
        // Working inside the temporary folder makes any file written to a relative path show up
        // there; the previous working folder is restored before the check.
        fs::current_path(m_folder.GetPath());
        EXPECT_TRUE(m_handler.Initialize(m_application));
        Orvia::Tests::CapturedOutput capturedErrors{Orvia::Tests::StandardStream::Error};
        m_handler.OnException(std::runtime_error("Nowhere to dump."), true);
        EXPECT_EQ(capturedErrors.Take(), "Exception: std::exception\n\tMessage: Nowhere to dump.\n");
        fs::current_path(previous);
        EXPECT_TRUE(fs::is_empty(m_folder.GetPath()));
    }

    struct LogLineCase
    {
        const char* what;
        bool insideLogWrite;
        bool expectLine;

        // Names each parameter by its what field in the test output.
        friend void PrintTo(const LogLineCase& value, std::ostream* os) { *os << value.what; }
    };

    class ReportLogLineTest : public ErrorHandlerTest, public testing::WithParamInterface<LogLineCase>
    {
    };

    // The report's log line is skipped when the report interrupts a log write of its own
    // thread, whose file lock may be held.
    TEST_P(ReportLogLineTest, GoesToTheHandlersLoggerUnlessAWriteIsUnderWay)
    {
        ASSERT_TRUE(m_handler.Initialize(m_application));
        Log::Logger& logger = Orvia::Tests::AttachLogger(m_application);
        // With every stream enabled, the line can only be missing because of the write in
        // progress.
        logger.m_streamMask = static_cast<std::uint32_t>(Log::StreamID::All);
        m_handler.m_logger = &logger;

        Orvia::Tests::CapturedOutput captured;
        Orvia::Tests::CapturedOutput capturedErrors{Orvia::Tests::StandardStream::Error};
        if (GetParam().insideLogWrite)
        {
            // Held during the report, so the handler sees this thread as being inside a log write.
            const Log::WriteScope write;
            m_handler.OnException(std::runtime_error("Logged."), true);
        }
        else
        {
            m_handler.OnException(std::runtime_error("Logged."), true);
        }
        // Standard error is captured only to keep the report out of the test output.
        capturedErrors.Take();
        const std::string output = captured.Take();
        const bool hasLine = output.find("Exception: 'std::exception' with message: Logged.") != std::string::npos;
        EXPECT_EQ(hasLine, GetParam().expectLine) << output;
    }

    INSTANTIATE_TEST_SUITE_P(Writes, ReportLogLineTest,
                             testing::Values(LogLineCase{"Idle", false, true}, LogLineCase{"Writing", true, false}),
                             [](const testing::TestParamInfo<LogLineCase>& info) { return info.param.what; });

    // A signal outside the six that the handler installs itself for, reported directly.
    TEST_F(ErrorHandlerTest, UnknownSignalIsNamedAsSuchAndEndsByAbort)
    {
        // The threadsafe style runs the death test in a freshly started copy of the test binary
        // rather than in a plain fork of this process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The regular expression must match the child's whole standard error, which is one line,
        // and the child must then end by the abort signal.
        EXPECT_EXIT(m_handler.OnSignal(SIGUSR1), testing::KilledBySignal(SIGABRT), "^Unknown signal was raised\\.\n$");
    }
}
