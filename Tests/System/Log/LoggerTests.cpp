/*
 * Exercises Logger start-up and writing against a real log folder from the LoggerTest fixture,
 * with a fixed test time so file names and lines are predictable. Start scans the folder and
 * deletes this logger's own expired log files. It then reuses the newest one still under the size
 * limit, or else creates a file named after the prefix and the time, adding a numeric suffix when
 * that name is taken and full. The folder cases and the targeted tests pin down which entries
 * count as own log files, the floors of both limits, and what failures leave behind. They also
 * cover shutdown, an unstarted logger, and how Start spreads the configured severities over the
 * registered log contexts.
 */
#include "Support/CapturedOutput.hpp"
#include "Support/LoggerFixture.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// Declares this file's log context on the System stream; the severity test reads it back as
// macro_logContext.
ORVIA_LOG_CONTEXT(System);

namespace Orvia::Tests
{
    namespace
    {
        using System::Log::Logger;
        using System::Log::LoggerConfig;
        using System::Log::StreamID;
        using System::Log::MessageType::ID;
        using namespace std::chrono_literals;
        using StateError = System::Error::ErrorException<System::Error::CategoryID::LogFileState, 20>;

        // 10 * 1024 * 1024 bytes, which is also the smallest size limit the logger applies, as the
        // zero-limit case shows.
        constexpr std::uint64_t s_tenMiB = 10485760;

        // A log file made before the logger starts: its content begins with one line, is
        // stretched (sparsely) to `size` bytes and was last written `age` before the test time.
        struct PremadeFile
        {
            std::string name;
            std::uint64_t size;
            std::chrono::seconds age;
        };

        // Parent folders are created so names with a subfolder work; size and write time are set
        // after the content, since writing afterwards would change both again.
        void MakeFile(const std::filesystem::path& folder, const PremadeFile& file)
        {
            const std::filesystem::path path = folder / file.name;
            std::filesystem::create_directories(path.parent_path());
            WriteFile(path.string(), "earlier line\n");
            std::filesystem::resize_file(path, file.size);
            std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(s_testTime - file.age));
        }

        // One start-up scenario: the files and plain folders made first, the two limits put into
        // the configuration, and what the folder and logger must show afterwards.
        struct FolderCase
        {
            const char* name;
            std::vector<PremadeFile> files;
            // Directories created in the log folder, to check that an own log file's name on a
            // directory is ignored.
            std::vector<std::string> folders;
            // Copied to m_maxFileSize; values below ten MiB act as ten MiB.
            std::uint64_t maxFileSize;
            // Copied to m_retentionDays; zero or less acts as ten days.
            std::int64_t retentionDays;
            // What the folder holds after the start, sorted; folders end with '/'.
            std::vector<std::string> remaining;
            // The file the logger writes to, and whether it is one of the pre-made ones.
            std::string opened;
            // When true the earlier line must still open the file after the write; otherwise the
            // file must hold only the new line.
            bool reused;
        };

        void PrintTo(const FolderCase& value, std::ostream* os)
        {
            *os << value.name;
        }

        // Combines the log-folder fixture with a FolderCase parameter.
        class LogFolderTest : public LoggerTest, public ::testing::WithParamInterface<FolderCase>
        {
        };

        const std::chrono::seconds s_tenDays = 10 * 24h;

        // With ten days' retention a file aged exactly 240 hours is deleted while one a second
        // younger is kept, so deletion happens at age >= retention. A full newest file means a new
        // file even when an older one has room, and one byte below the limit is still reused. Only
        // entries named prefix, underscore, time and lowercase .log directly in the folder count;
        // all others stay and are never reused. When the new name exists and is full, _1, _2 and
        // so on are tried until one is free.
        const FolderCase s_folderCases[] = {
            {"EmptyFolderGivesANewFileNamedAfterTheLocalTime", {}, {}, 104857600, 10, {s_testFileName}, s_testFileName,
             false},
            {"FileExactlyAtTheCutoffIsDeletedOneSecondYoungerIsReused",
             {{"OrviaTests_2026-12-01T02-25-43.log", 100, s_tenDays},
              {"OrviaTests_2026-12-01T02-25-44.log", 100, s_tenDays - 1s}},
             {}, 104857600, 10,
             {"OrviaTests_2026-12-01T02-25-44.log"},
             "OrviaTests_2026-12-01T02-25-44.log",
             true},
            {"NewestOfSeveralIsReusedOlderOnesStay",
             {{"OrviaTests_2026-12-10T00-00-00.log", 100, 26h}, {"OrviaTests_2026-12-11T00-00-00.log", 100, 2h},
              {"OrviaTests_2026-12-09T00-00-00.log", 100, 50h}},
             {}, 104857600, 10,
             {"OrviaTests_2026-12-09T00-00-00.log", "OrviaTests_2026-12-10T00-00-00.log",
              "OrviaTests_2026-12-11T00-00-00.log"},
             "OrviaTests_2026-12-11T00-00-00.log",
             true},
            {"NewestAtTheLimitStartsANewFileEvenWhenAnOlderOneHasRoom",
             {{"OrviaTests_2026-12-11T01-00-00.log", s_tenMiB, 1h}, {"OrviaTests_2026-12-11T00-00-00.log", 100, 2h}},
             {}, s_tenMiB, 10,
             {"OrviaTests_2026-12-11T00-00-00.log", "OrviaTests_2026-12-11T01-00-00.log", s_testFileName},
             s_testFileName,
             false},
            {"NewestOneByteBelowTheLimitIsReused",
             {{"OrviaTests_2026-12-11T01-00-00.log", s_tenMiB - 1, 1h}},
             {}, s_tenMiB, 10,
             {"OrviaTests_2026-12-11T01-00-00.log"},
             "OrviaTests_2026-12-11T01-00-00.log",
             true},
            {"SizeLimitBelowTheFloorActsAsTenMiB",
             {{"OrviaTests_2026-12-11T01-00-00.log", s_tenMiB - 1, 1h}},
             {}, 0, 10,
             {"OrviaTests_2026-12-11T01-00-00.log"},
             "OrviaTests_2026-12-11T01-00-00.log",
             true},
            {"RetentionOfZeroDaysActsAsTen",
             {{"OrviaTests_2026-12-06T00-00-00.log", 100, 5 * 24h}},
             {}, 104857600, 0,
             {"OrviaTests_2026-12-06T00-00-00.log"},
             "OrviaTests_2026-12-06T00-00-00.log",
             true},
            {"NegativeRetentionActsAsTenDays",
             {{"OrviaTests_2026-12-02T00-00-00.log", 100, s_tenDays - 1s}, {"OrviaTests_2026-11-01T00-00-00.log", 100, s_tenDays}},
             {}, 104857600, -3,
             {"OrviaTests_2026-12-02T00-00-00.log"},
             "OrviaTests_2026-12-02T00-00-00.log",
             true},
            {"LongerRetentionKeepsOlderFiles",
             {{"OrviaTests_2026-11-26T00-00-00.log", 100, 15 * 24h}, {"OrviaTests_2026-11-21T00-00-00.log", 100, 20 * 24h}},
             {}, 104857600, 20,
             {"OrviaTests_2026-11-26T00-00-00.log"},
             "OrviaTests_2026-11-26T00-00-00.log",
             true},
            // Old ones are not deleted, young ones are not reused.
            {"OtherFilesAreNeitherDeletedNorReused",
             {{"Other_2026-01-01T00-00-00.log", 100, 300 * 24h},
              {"OrviaTests_ERROR_2026-01-01T00-00-00.log", 100, 300 * 24h},
              {"OrviaTests_2026-01-01T00-00-00.LOG", 100, 300 * 24h},
              {"OrviaTests_2026-01-01T00-00-00.log.gz", 100, 300 * 24h},
              {"OrviaTests2026-01-01T00-00-00.log", 100, 300 * 24h},
              {"OrviaTests_1.log", 100, 300 * 24h},
              {"sub/OrviaTests_2026-01-01T00-00-00.log", 100, 300 * 24h},
              {"Other_2026-12-11T00-00-00.log", 100, 1h},
              {"OrviaTests_ERROR_2026-12-11T00-00-00.log", 100, 1h},
              {"OrviaTests_2026-12-11T00-00-00.LOG", 100, 1h},
              {"sub/OrviaTests_2026-12-11T00-00-00.log", 100, 1h}},
             {"OrviaTests_2026-12-11T01-00-00.log"},
             104857600, 10,
             {"OrviaTests2026-01-01T00-00-00.log", "OrviaTests_1.log", "OrviaTests_2026-01-01T00-00-00.LOG",
              "OrviaTests_2026-01-01T00-00-00.log.gz", "OrviaTests_2026-12-11T00-00-00.LOG",
              "OrviaTests_2026-12-11T01-00-00.log/", s_testFileName, "OrviaTests_ERROR_2026-01-01T00-00-00.log",
              "OrviaTests_ERROR_2026-12-11T00-00-00.log", "Other_2026-01-01T00-00-00.log",
              "Other_2026-12-11T00-00-00.log", "sub/"},
             s_testFileName,
             false},
            // A full file of the same second is not emptied: the new one gets a suffix.
            {"SameSecondAsAFullFileGivesSuffixOne",
             {{s_testFileName, s_tenMiB, 0s}},
             {}, s_tenMiB, 10,
             {s_testFileName, "OrviaTests_2026-12-11T02-25-43_1.log"},
             "OrviaTests_2026-12-11T02-25-43_1.log",
             false},
            {"SuffixesCountOnUntilAFreeName",
             {{s_testFileName, s_tenMiB, 1s}, {"OrviaTests_2026-12-11T02-25-43_1.log", s_tenMiB, 0s}},
             {}, s_tenMiB, 10,
             {s_testFileName, "OrviaTests_2026-12-11T02-25-43_1.log", "OrviaTests_2026-12-11T02-25-43_2.log"},
             "OrviaTests_2026-12-11T02-25-43_2.log",
             false},
        };

        TEST_P(LogFolderTest, StartDeletesExpiredFilesAndReusesTheNewestWithRoom)
        {
            const FolderCase& folderCase = GetParam();
            for (const PremadeFile& file : folderCase.files)
            {
                MakeFile(m_logFolder, file);
            }
            for (const std::string& folder : folderCase.folders)
            {
                std::filesystem::create_directories(m_logFolder / folder);
            }
            // The fixture's config with only the two limits changed; Start then runs the retention
            // and file selection under test.
            LoggerConfig config = MakeConfig();
            config.m_maxFileSize = folderCase.maxFileSize;
            config.m_retentionDays = folderCase.retentionDays;
            Logger logger;
            Start(logger, config);
            // The listing already holds a newly opened file, so Start itself creates it rather
            // than the first write.
            EXPECT_EQ(ListLogFolder(), folderCase.remaining);
            EXPECT_EQ(logger.GetLogFilePath(), m_logFolder / folderCase.opened);
            // The line may fill the file, and a rotation then follows it.
            CapturedOutput captured;
            logger.Write<StreamID::System, ID::Info>("written");
            const std::string standardOutput = captured.Take();

            const std::string line = InfoLine("written");
            // Every line is echoed to standard output whether or not it also reaches the file.
            EXPECT_EQ(standardOutput, line);
            const std::string content = ReadLog(folderCase.opened);
            if (folderCase.reused)
            {
                // Appended after the earlier content, which stays.
                ASSERT_GT(content.size(), line.size());
                // 13 is the length of the premade first line.
                EXPECT_EQ(content.substr(0, 13), "earlier line\n");
                EXPECT_EQ(content.substr(content.size() - line.size()), line);
            }
            else
            {
                EXPECT_EQ(content, line);
            }
            for (const PremadeFile& file : folderCase.files)
            {
                const std::filesystem::path path = m_logFolder / file.name;
                // Deleted files are skipped; each surviving other file must keep its size and
                // first line, so the logger neither truncated nor appended to it.
                if (file.name != folderCase.opened && std::filesystem::exists(path))
                {
                    EXPECT_EQ(std::filesystem::file_size(path), file.size) << file.name;
                    EXPECT_EQ(ReadFile(path.string()).substr(0, 13), "earlier line\n") << file.name;
                }
            }
        }

        INSTANTIATE_TEST_SUITE_P(, LogFolderTest, ::testing::ValuesIn(s_folderCases),
                                 [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

        // Both an expired and a young age are tried: the file is removed after its directory entry
        // is taken, and ClearLog must return the default file time instead of throwing.
        TEST_F(LoggerTest, LogFileGoneBeforeTheRetentionLooksAtItCountsAsDeleted)
        {
            Logger logger;
            Start(logger, MakeConfig());
            for (const std::chrono::seconds age : {std::chrono::seconds(s_tenDays), std::chrono::seconds(1h)})
            {
                MakeFile(m_logFolder, {"OrviaTests_2026-12-01T00-00-00.log", 100, age});
                const std::filesystem::directory_entry entry(m_logFolder / "OrviaTests_2026-12-01T00-00-00.log");
                std::filesystem::remove(entry.path());
                // Ten days before the test time, as Start would compute with ten days' retention.
                const auto cutoff = std::chrono::file_clock::from_sys(s_testTime - s_tenDays);
                EXPECT_EQ(logger.ClearLog(entry, cutoff), std::filesystem::file_time_type{});
            }
        }

        // The retention step checks what it is given: anything but this logger's own log files
        // is refused and left in place.
        TEST_F(LoggerTest, RetentionRefusesWhatIsNotALogFile)
        {
            using PrefixError = System::Error::ErrorException<System::Error::CategoryID::LogFileState, 25>;
            Logger logger;
            Start(logger, MakeConfig());
            // Both files sit exactly at the cutoff, so they would be deleted if taken for own log
            // files.
            MakeFile(m_logFolder, {"Other_2026-12-01T00-00-00.log", 100, s_tenDays});
            MakeFile(m_logFolder, {"OrviaTests_ERROR_2026-12-01T00-00-00.log", 100, s_tenDays});
            const auto cutoff = std::chrono::file_clock::from_sys(s_testTime - s_tenDays);
            for (const char* name : {"Other_2026-12-01T00-00-00.log", "OrviaTests_ERROR_2026-12-01T00-00-00.log"})
            {
                const std::filesystem::directory_entry entry(m_logFolder / name);
                try
                {
                    // Must throw the prefix error; reaching the next line fails the test.
                    logger.ClearLog(entry, cutoff);
                    ADD_FAILURE() << name << " was taken for a log file";
                }
                catch (const PrefixError& error)
                {
                    std::ostringstream message;
                    error.ComposeMessage(message);
                    EXPECT_EQ(message.str(), "File must be a log file that was created by it (same prefix).");
                    EXPECT_STREQ(error.GetFunctionName(), "ClearLog");
                }
                // A refused file stays on disk.
                EXPECT_TRUE(std::filesystem::exists(entry.path())) << name;
            }
        }

        // A symbolic link in the log folder is a foreign entry, wherever it points: the logger
        // neither appends to its target nor deletes it when the target is old.
        TEST_F(LoggerTest, SymbolicLinksAreNeitherReusedNorDeleted)
        {
            // The targets live outside the log folder so the test can see whether they were
            // written to or deleted.
            const std::filesystem::path outside = std::filesystem::path(m_workingFolder.GetPath()) / "outside";
            MakeFile(outside, {"young.log", 100, 1h});
            MakeFile(outside, {"old.log", 100, 40 * 24h});
            std::filesystem::create_directories(m_logFolder);
            // Each link carries an own log file's name: one young enough to be reused, one old
            // enough to be deleted and one that dangles.
            const std::pair<const char*, const char*> links[] = {
                {"young.log", "OrviaTests_2026-12-11T01-00-00.log"},
                {"old.log", "OrviaTests_2026-11-01T00-00-00.log"},
                {"missing.log", "OrviaTests_2026-12-11T00-00-00.log"},
            };
            for (const auto& [target, name] : links)
            {
                std::filesystem::create_symlink(outside / target, m_logFolder / name);
            }

            Logger logger;
            Start(logger, MakeConfig());
            // No link is reused, so a new file with the test-time name is opened.
            EXPECT_EQ(logger.GetLogFilePath(), m_logFolder / s_testFileName);
            CapturedOutput captured;
            logger.Write<StreamID::System, ID::Info>("written");
            captured.Take();

            // All three links remain alongside the new file.
            const std::vector<std::string> remaining{"OrviaTests_2026-11-01T00-00-00.log",
                                                     "OrviaTests_2026-12-11T00-00-00.log",
                                                     "OrviaTests_2026-12-11T01-00-00.log", s_testFileName};
            EXPECT_EQ(ListLogFolder(), remaining);
            EXPECT_EQ(ReadLog(s_testFileName), InfoLine("written"));
            for (const char* name : {"young.log", "old.log"})
            {
                EXPECT_EQ(std::filesystem::file_size(outside / name), 100u) << name;
            }
            // Nothing was written through the dangling link, which would have created its target.
            EXPECT_FALSE(std::filesystem::exists(outside / "missing.log"));
        }

        // Without a user folder the configuration names no log folder: the logger starts
        // without a file and writes to standard output only.
        TEST_F(LoggerTest, WithoutAFolderLinesGoToStandardOutputOnly)
        {
            LoggerConfig config = MakeConfig();
            // An empty folder is what SetDefaults gives when there is no user folder.
            config.m_folder.clear();
            Logger logger;
            Start(logger, config);
            EXPECT_FALSE(logger.m_fileOpen);
            EXPECT_TRUE(logger.GetLogFilePath().empty());
            CapturedOutput captured;
            EXPECT_NO_THROW((logger.Write<StreamID::System, ID::Info>("standard output only")));
            EXPECT_EQ(captured.Take(), InfoLine("standard output only"));
            // Nothing appears in the working folder, so no relative path was used in place of the
            // missing folder.
            EXPECT_TRUE(std::filesystem::is_empty(m_workingFolder.GetPath()));
        }

        TEST_F(LoggerTest, MissingFolderIsCreatedWithItsParents)
        {
            LoggerConfig config = MakeConfig();
            // Two levels below the fixture's log folder, neither of which exists yet.
            const std::filesystem::path folder = m_logFolder / "deeper" / "still";
            config.m_folder = System::Utilities::Utf8ToWide(folder.string());
            Logger logger;
            Start(logger, config);
            EXPECT_EQ(logger.GetLogFilePath(), folder / s_testFileName);
            EXPECT_TRUE(std::filesystem::is_regular_file(folder / s_testFileName));
            EXPECT_TRUE(logger.m_fileOpen);
        }

        TEST_F(LoggerTest, EmptyPrefixNamesFilesFromTheUnderscore)
        {
            // One young and one expired file whose names start at the underscore, as an empty
            // prefix makes them.
            MakeFile(m_logFolder, {"_2026-12-11T01-00-00.log", 100, 1h});
            MakeFile(m_logFolder, {"_2026-11-01T01-00-00.log", 100, 40 * 24h});
            LoggerConfig config = MakeConfig();
            config.m_prefix.clear();
            Logger logger;
            Start(logger, config);
            // The expired one is deleted and the young one reused, so retention and reuse work the
            // same without a prefix.
            EXPECT_EQ(ListLogFolder(), std::vector<std::string>{"_2026-12-11T01-00-00.log"});
            EXPECT_EQ(logger.GetLogFilePath(), m_logFolder / "_2026-12-11T01-00-00.log");
        }

        // The listing fails on a file in the folder's place; the logger keeps its settings and
        // writes to standard output only.
        TEST_F(LoggerTest, LogFolderThatIsARegularFileFailsTheStartWithAFileSystemError)
        {
            // A regular file takes the log folder's path.
            WriteFile(m_logFolder.string(), "not a folder");
            Logger logger;
            // The listing's filesystem error passes out of Start unchanged.
            EXPECT_THROW(Start(logger, MakeConfig()), std::filesystem::filesystem_error);
            EXPECT_FALSE(logger.m_fileOpen);
            EXPECT_TRUE(logger.GetLogFilePath().empty());

            CapturedOutput captured;
            logger.Write<StreamID::System, ID::Warning>("still here");
            // The line still reaches standard output, with the time and stream in its header.
            EXPECT_EQ(captured.Take(),
                      "[2026-12-11T00:25:43.0000000Z | System] Warning: still here\n");
            // The file standing in the folder's place is not written to.
            EXPECT_EQ(ReadFile(m_logFolder.string()), "not a folder");
        }

        TEST_F(LoggerTest, FileThatCannotBeCreatedFailsTheStart)
        {
            LoggerConfig config = MakeConfig();
            // The prefix points into a subfolder that does not exist, so the log file cannot be
            // created.
            config.m_prefix = L"missing/OrviaTests";
            Logger logger;
            try
            {
                Start(logger, config);
                ADD_FAILURE() << "no exception";
            }
            catch (const System::Error::ErrorException<System::Error::CategoryID::Startup, 2>& exception)
            {
                // The startup error carries this code and is raised from Initialize.
                EXPECT_EQ(exception.GetErrorCode().GetValue(), 0x0000000200020002u);
                EXPECT_STREQ(exception.GetFunctionName(), "Initialize");
                std::ostringstream message;
                exception.ComposeMessage(message);
                EXPECT_EQ(message.str(), "Failed to initialize log file.");
            }
            // The failed start leaves no open file behind.
            EXPECT_FALSE(logger.m_fileOpen);
        }

        TEST_F(LoggerTest, OpeningAgainWhileAFileIsOpenIsRefused)
        {
            Logger logger;
            Start(logger, MakeConfig());
            // Both entry points refuse while a file is open, before creating anything, as the
            // unchanged listing shows.
            EXPECT_THROW(logger.Open(), StateError);
            EXPECT_THROW(logger.OpenNewLogFile(logger.m_file), StateError);
            EXPECT_EQ(ListLogFolder(), std::vector<std::string>{s_testFileName});
        }

        TEST_F(LoggerTest, ShutdownClosesTheFileAndLaterLinesReachStandardOutputOnly)
        {
            Logger logger;
            Start(logger, MakeConfig());
            // Shutdown closes the file but keeps its path for GetLogFilePath.
            logger.OnShutdown();
            EXPECT_FALSE(logger.m_fileOpen);
            EXPECT_FALSE(logger.m_file.fail());
            // A second shutdown finds the file closed: the close fails, nothing else happens.
            logger.OnShutdown();
            EXPECT_FALSE(logger.m_fileOpen);
            EXPECT_TRUE(logger.m_file.fail());
            EXPECT_EQ(logger.GetLogFilePath(), m_logFolder / s_testFileName);

            CapturedOutput captured;
            EXPECT_NO_THROW((logger.Write<StreamID::System, ID::Info>("after")));
            EXPECT_EQ(captured.Take(), InfoLine("after"));
            // Nothing was written before the shutdown and the later line went to standard output
            // only, so the file stays empty.
            EXPECT_EQ(ReadLog(s_testFileName), "");
        }

        TEST_F(LoggerTest, ConstructedLoggerWritesNothing)
        {
            Logger logger;
            // The fixed clock counts its reads, so the test can see that an unstarted logger
            // returns before reading the time.
            logger.m_clock = &FixedClock::Now;
            CapturedOutput captured;
            logger.Write<StreamID::System, ID::Always>("nothing");
            EXPECT_EQ(captured.Take(), "");
            EXPECT_EQ(FixedClock::GetReads(), 0);
        }

        TEST_F(LoggerTest, StartSetsTheSeverityOfEveryRegisteredSourceFile)
        {
            LoggerConfig config = MakeConfig();
            const std::uint32_t system = static_cast<std::uint32_t>(StreamID::System);
            const std::uint32_t graphics = static_cast<std::uint32_t>(StreamID::Graphics);
            // System goes to Debug, Graphics to Error and every other stream stays at Info.
            config.m_streamSeverities = {system, 0, static_cast<std::uint32_t>(StreamID::All) & ~(system | graphics), 0,
                                         graphics, 0, 0};
            Logger logger;
            Start(logger, config);
            std::size_t checked = 0;
            // Each registered context must take the severity of the mask that holds its stream.
            System::Log::ContextRegistry::ForEachContext([&](System::Log::Context& context) {
                const ID expected = context.stream == StreamID::System     ? ID::Debug
                                    : context.stream == StreamID::Graphics ? ID::Error
                                                                           : ID::Info;
                EXPECT_EQ(context.severity, expected) << static_cast<std::uint32_t>(context.stream);
                ++checked;
            });
            // Guards against the walk passing with no contexts at all.
            EXPECT_GT(checked, 10u);
            // This file's own context, on the System stream, gets Debug.
            EXPECT_EQ(macro_logContext.severity, ID::Debug);
        }

        TEST_F(LoggerTest, NullConfigurationIsABrokenInvariant)
        {
            Logger logger;
            // The expected text is matched as a regular expression, hence the escaped dot.
            EXPECT_DEATH(logger.Initialize(nullptr),
                         "Assertion: config != nullptr\n\tMessage: Function parameter 'config' must be non-null\\.");
        }
    }
}
