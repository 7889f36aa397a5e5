/*
 * Tests what Logger writes and where: the exact line text, filtering by stream mask, rotation at a
 * size limit, concurrent writers, and files on disk that no longer match the logger's state. Most
 * cases start a fresh Logger through the LoggerTest fixture. They fix the time with FixedClock,
 * capture standard output with CapturedOutput, and compare it with the file contents read by
 * ReadLog. Some cases set Logger members such as m_maxFileSize, m_folder or m_fileOpen directly to
 * reach limits and failure states. Each case checks both outputs, because standard output keeps
 * getting lines after the file is given up.
 */
#include "Support/CapturedOutput.hpp"
#include "Support/LoggerFixture.hpp"
#include "System/Device/Display/DisplayID.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

        // std::getline drops each newline, and a final line without one is still returned.
        std::vector<std::string> SplitLines(const std::string& text)
        {
            std::vector<std::string> lines;
            std::istringstream stream(text);
            for (std::string line; std::getline(stream, line);)
            {
                lines.push_back(line);
            }
            return lines;
        }

        // sinceTestTime is added to the fixture's fixed time before the write, so each case
        // carries a single expected text, timestamp included.
        struct LineCase
        {
            const char* name;
            std::chrono::nanoseconds sinceTestTime;
            std::function<void(Logger&)> write;
            std::string expected;
        };

        void PrintTo(const LineCase& value, std::ostream* os)
        {
            *os << value.name;
        }

        // Combines the LoggerTest fixture with a LineCase parameter.
        class LogLineTest : public LoggerTest, public ::testing::WithParamInterface<LineCase>
        {
        };

        // The statement of the time cases: only the clock differs between them.
        void WriteText(Logger& logger)
        {
            logger.Write<StreamID::System, ID::Info>("text");
        }

        const char* const s_cString = "C string";
        char s_mutableText[] = "mutable";
        const char* const s_nullText = nullptr;

        // The fraction is seven digits of 100 ns units, truncated. 5 us is 50 units and prints
        // 0000050; 99 ns is below one unit and prints 0000000; 999999999 ns prints 9999999 and
        // does not round up to the next second. NextDay adds 23 h 34 min 17 s to a time 25 min 43
        // s past midnight. 25:43 plus 34:17 is one hour, and 23 h more reaches the next midnight.
        const LineCase s_lineCases[] = {
            // Time: UTC, the fraction in 100 ns units with leading zeros.
            {"OnTheSecond", 0ns, WriteText, "[2026-12-11T00:25:43.0000000Z | System] Info: text\n"},
            {"FiveMicroseconds", 5us, WriteText, "[2026-12-11T00:25:43.0000050Z | System] Info: text\n"},
            {"FortyTwoMicroseconds", 42us, WriteText, "[2026-12-11T00:25:43.0000420Z | System] Info: text\n"},
            {"SixDigitMicroseconds", 123456us, WriteText, "[2026-12-11T00:25:43.1234560Z | System] Info: text\n"},
            {"HundredsOfNanoseconds", 999999999ns, WriteText, "[2026-12-11T00:25:43.9999999Z | System] Info: text\n"},
            {"BelowOneHundredNanoseconds", 99ns, WriteText, "[2026-12-11T00:25:43.0000000Z | System] Info: text\n"},
            {"NextDay", 23h + 34min + 17s, WriteText, "[2026-12-12T00:00:00.0000000Z | System] Info: text\n"},
            // Message types and streams.
            {"Debug", 0ns, [](Logger& l) { l.Write<StreamID::System, ID::Debug>("x"); },
             "[2026-12-11T00:25:43.0000000Z | System] Debug: x\n"},
            {"Verbose", 0ns, [](Logger& l) { l.Write<StreamID::Default, ID::Verbose>("x"); },
             "[2026-12-11T00:25:43.0000000Z | Default] Verbose: x\n"},
            {"Warning", 0ns, [](Logger& l) { l.Write<StreamID::Graphics, ID::Warning>("x"); },
             "[2026-12-11T00:25:43.0000000Z | Graphics] Warning: x\n"},
            {"Error", 0ns, [](Logger& l) { l.Write<StreamID::Pallwick, ID::Error>("x"); },
             "[2026-12-11T00:25:43.0000000Z | Pallwick] Error: x\n"},
            {"Critical", 0ns, [](Logger& l) { l.Write<StreamID::Default, ID::Critical>("x"); },
             "[2026-12-11T00:25:43.0000000Z | Default] Critical: x\n"},
            {"AlwaysHasNoTypeName", 0ns,
             [](Logger& l) { l.Write<StreamID::Pallwick, ID::Always>("Using '", std::string("/tmp/a.log"), "'."); },
             "[2026-12-11T00:25:43.0000000Z | Pallwick] Using '/tmp/a.log'.\n"},
            {"AlwaysOnTheDisplayCacheStream", 0ns,
             [](Logger& l) {
                 // DisplayID{0xFFFF} prints as 65535, shorts print as signed decimals, and the
                 // trailing const char* prints as its text.
                 l.Write<StreamID::DisplayCache, ID::Always>(
                     "Display #", System::Device::Display::DisplayID{0xFFFF}, ": ", short{-1920}, ", ", short{0},
                     ", ", static_cast<unsigned short>(1920), "x", static_cast<unsigned short>(1080), " ", s_cString);
             },
             "[2026-12-11T00:25:43.0000000Z | DisplayCache] Display #65535: -1920, 0, 1920x1080 C string\n"},
            // Arguments.
            {"StringLiteralStopsAtItsFirstNul", 0ns, [](Logger& l) { l.Write<StreamID::System, ID::Info>("ab\0cd"); },
             "[2026-12-11T00:25:43.0000000Z | System] Info: ab\n"},
            {"CharacterPointers", 0ns,
             [](Logger& l) { l.Write<StreamID::System, ID::Info>(s_cString, "|", static_cast<char*>(s_mutableText)); },
             "[2026-12-11T00:25:43.0000000Z | System] Info: C string|mutable\n"},
            {"StringKeepsEmbeddedNuls", 0ns,
             [](Logger& l) { l.Write<StreamID::System, ID::Info>(std::string("ab\0cd", 5)); },
             "[2026-12-11T00:25:43.0000000Z | System] Info: " + std::string("ab\0cd", 5) + "\n"},
            {"Integers", 0ns,
             [](Logger& l) {
                 // Each integer type prints in decimal with its sign. The next case shows doubles
                 // in default stream style with six significant digits, so 1234567.0 becomes
                 // 1.23457e+06.
                 l.Write<StreamID::System, ID::Info>(-42, " ", short{-7}, " ", 4000000000u, " ",
                                                     static_cast<unsigned short>(65535), " ", 18446744073709551615ul,
                                                     " ", 1234567);
             },
             "[2026-12-11T00:25:43.0000000Z | System] Info: -42 -7 4000000000 65535 18446744073709551615 1234567\n"},
            {"Doubles", 0ns,
             [](Logger& l) { l.Write<StreamID::System, ID::Info>(1920.0, " ", 0.5, " ", 1234567.0, " ", -0.25); },
             "[2026-12-11T00:25:43.0000000Z | System] Info: 1920 0.5 1.23457e+06 -0.25\n"},
            {"CharactersAreRawBytes", 0ns,
             [](Logger& l) {
                 // char and unsigned char are written as the byte itself, 65 as A and 66 as B, not
                 // as numbers.
                 l.Write<StreamID::Graphics, ID::Warning>("key '", char{65}, "' ", static_cast<unsigned char>(66));
             },
             "[2026-12-11T00:25:43.0000000Z | Graphics] Warning: key 'A' B\n"},
            {"PathsAreQuotedAndEscaped", 0ns,
             [](Logger& l) {
                 // A std::filesystem::path goes through the standard path inserter, which wraps
                 // the path in quotes and escapes its quotes and backslashes.
                 l.Write<StreamID::System, ID::Error>("Failed: ", std::filesystem::path(R"(/tmp/a "b"\c)"), ".");
             },
             R"([2026-12-11T00:25:43.0000000Z | System] Error: Failed: "/tmp/a \"b\"\\c".)"
             "\n"},
            {"NanosecondDurations", 0ns,
             [](Logger& l) {
                 // Durations print as their count followed by ns, negative ones with a minus sign.
                 l.Write<StreamID::System, ID::Debug>("took ", std::chrono::nanoseconds(1500000), ", ",
                                                      std::chrono::nanoseconds(-3));
             },
             "[2026-12-11T00:25:43.0000000Z | System] Debug: took 1500000ns, -3ns\n"},
            // A null character pointer cuts the line short, and the line still ends.
            {"NullCharacterPointerEndsTheLine", 0ns,
             [](Logger& l) { l.Write<StreamID::System, ID::Warning>("first", s_nullText, "third"); },
             "[2026-12-11T00:25:43.0000000Z | System] Warning: first\n"},
            {"NullCharacterPointerAlone", 0ns, [](Logger& l) { l.Write<StreamID::System, ID::Warning>(s_nullText); },
             "[2026-12-11T00:25:43.0000000Z | System] Warning: \n"},
        };

        TEST_P(LogLineTest, StandardOutputAndTheLogFileGetTheSameExactLine)
        {
            const LineCase& lineCase = GetParam();
            Logger logger;
            Start(logger, MakeConfig());
            FixedClock::Set(s_testTime + lineCase.sinceTestTime);
            CapturedOutput captured;
            lineCase.write(logger);
            // A second line shows that the first one ended with its newline and that the next
            // write still goes through, which matters for the null-pointer cases.
            logger.Write<StreamID::System, ID::Info>("next");
            const std::string standardOutput = captured.Take();

            // The first 32 characters are the bracket, the 28-character timestamp and the " | "
            // separator. Both lines share them because the clock is fixed.
            const std::string next = lineCase.expected.substr(0, 32) + "System] Info: next\n";
            EXPECT_EQ(standardOutput, lineCase.expected + next);
            EXPECT_EQ(ReadLog(s_testFileName), lineCase.expected + next);
            // One clock read for each of the two written lines.
            EXPECT_EQ(FixedClock::GetReads(), 2);
        }

        INSTANTIATE_TEST_SUITE_P(, LogLineTest, ::testing::ValuesIn(s_lineCases),
                                 [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

        TEST_F(LoggerTest, StreamMissingFromTheMaskWritesNothingAndReadsNoClock)
        {
            LoggerConfig config = MakeConfig();
            // Every stream bit except Graphics.
            config.m_streamMask = static_cast<std::uint32_t>(StreamID::All) & ~static_cast<std::uint32_t>(StreamID::Graphics);
            Logger logger;
            Start(logger, config);
            FixedClock::Set(s_testTime);
            CapturedOutput captured;
            logger.Write<StreamID::Graphics, ID::Critical>("hidden");
            EXPECT_EQ(captured.Take(), "");
            // Zero clock reads show that the mask is checked before the line's time is taken.
            EXPECT_EQ(FixedClock::GetReads(), 0);
            EXPECT_EQ(ReadLog(s_testFileName), "");
        }

        struct RotationCase
        {
            const char* name;
            // The limit, counted from the size of the two lines written.
            std::int64_t limitAfterTwoLines;
            bool rotated;
        };

        void PrintTo(const RotationCase& value, std::ostream* os)
        {
            *os << value.name;
        }

        class LogRotationTest : public LoggerTest, public ::testing::WithParamInterface<RotationCase>
        {
        };

        TEST_P(LogRotationTest, FileReachingTheLimitExactlyIsRotated)
        {
            const RotationCase& rotation = GetParam();
            const std::string first = InfoLine("first");
            const std::string second = InfoLine("second");
            const std::string third = InfoLine("third");
            Logger logger;
            Start(logger, MakeConfig());
            // The floor of 10 MiB holds for configured limits; a smaller one keeps the files small.
            logger.m_maxFileSize = first.size() + second.size() + rotation.limitAfterTwoLines;
            CapturedOutput captured;
            logger.Write<StreamID::System, ID::Info>("first");
            logger.Write<StreamID::System, ID::Info>("second");
            // The rotated file keeps the base name and adds the suffix _1.
            const std::string next = "OrviaTests_2026-12-11T02-25-43_1.log";
            if (rotation.rotated)
            {
                EXPECT_EQ(ListLogFolder(), (std::vector<std::string>{s_testFileName, next}));
                EXPECT_EQ(logger.GetLogFilePath(), m_logFolder / next);
                EXPECT_EQ(logger.m_rotationCount.load(), 1u);
            }
            else
            {
                EXPECT_EQ(ListLogFolder(), std::vector<std::string>{s_testFileName});
                EXPECT_EQ(logger.m_rotationCount.load(), 0u);
            }
            logger.Write<StreamID::System, ID::Info>("third");
            // Standard output gets every line, whether or not the file rotated.
            EXPECT_EQ(captured.Take(), first + second + third);
            if (rotation.rotated)
            {
                // The line that reached the limit ends the old file; the next one starts the new file.
                EXPECT_EQ(ReadLog(s_testFileName), first + second);
                EXPECT_EQ(ReadLog(next), third);
            }
            else
            {
                EXPECT_EQ(ReadLog(s_testFileName), first + second + third);
            }
        }

        INSTANTIATE_TEST_SUITE_P(, LogRotationTest,
                                 ::testing::Values(RotationCase{"AtTheLimit", 0, true},
                                                   RotationCase{"OneByteOver", -1, true},
                                                   RotationCase{"OneByteBelow", 1, false}),
                                 [](const ::testing::TestParamInfo<RotationCase>& info) { return info.param.name; });

        // Many writers fill many files: each file is rotated once, when it is full, and every
        // line arrives whole, once, on standard output and in exactly one file.
        TEST_F(LoggerTest, ConcurrentWritersRotateOncePerLimitAndLoseNoLine)
        {
            constexpr int threadCount = 8;
            constexpr int linesPerThread = 400;
            // Eight writers of 400 lines give 3200 distinct lines, since each line carries its
            // writer and line number. The small limit forces many rotations while the writers
            // race.
            constexpr std::uint64_t limit = 8192;
            Logger logger;
            Start(logger, MakeConfig());
            logger.m_maxFileSize = limit;

            CapturedOutput captured;
            std::vector<std::thread> threads;
            for (int thread = 0; thread < threadCount; ++thread)
            {
                threads.emplace_back([&logger, thread] {
                    for (int line = 0; line < linesPerThread; ++line)
                    {
                        logger.Write<StreamID::System, ID::Info>("writer ", thread, " line ", line, " padding");
                    }
                });
            }
            for (std::thread& thread : threads)
            {
                thread.join();
            }
            const std::string standardOutput = captured.Take();

            // A whole-line match fails if two writers' text was interleaved within one line.
            const std::regex shape(R"(\[2026-12-11T00:25:43\.0000000Z \| System\] Info: writer (\d) line (\d+) padding)");
            std::map<std::string, int> inFiles;
            const std::vector<std::string> names = ListLogFolder();
            ASSERT_GT(names.size(), 10u);
            // One file per rotation plus the first, so no rotation created an extra file or
            // skipped one.
            ASSERT_EQ(names.size(), logger.m_rotationCount.load() + 1);
            for (std::size_t index = 0; index < names.size(); ++index)
            {
                // The first file has no suffix, then _1, _2, ... in rotation order.
                const std::string expectedName =
                    index == 0 ? s_testFileName : "OrviaTests_2026-12-11T02-25-43_" + std::to_string(index) + ".log";
                ASSERT_NE(std::find(names.begin(), names.end(), expectedName), names.end()) << expectedName;
                const std::string content = ReadLog(expectedName);
                ASSERT_FALSE(content.empty()) << expectedName;
                EXPECT_EQ(content.back(), '\n');
                if (index + 1 < names.size())
                {
                    // Every file but the last was left only after reaching the limit; the last one
                    // may be partly filled.
                    EXPECT_GE(content.size(), limit) << expectedName;
                }
                for (const std::string& line : SplitLines(content))
                {
                    EXPECT_TRUE(std::regex_match(line, shape)) << line;
                    ++inFiles[line];
                }
            }
            std::map<std::string, int> onStandardOutput;
            for (const std::string& line : SplitLines(standardOutput))
            {
                EXPECT_TRUE(std::regex_match(line, shape)) << line;
                ++onStandardOutput[line];
            }
            // All 3200 lines reach the files, each exactly once, and standard output holds the
            // same lines the same number of times.
            EXPECT_EQ(inFiles.size(), static_cast<std::size_t>(threadCount * linesPerThread));
            EXPECT_EQ(onStandardOutput, inFiles);
            for (const auto& [line, count] : inFiles)
            {
                EXPECT_EQ(count, 1) << line;
            }
        }

        TEST_F(LoggerTest, VanishedFileLeavesStandardOutputOnly)
        {
            Logger logger;
            Start(logger, MakeConfig());
            // Removed after Start, while the logger still treats the file as open.
            std::filesystem::remove(m_logFolder / s_testFileName);
            CapturedOutput captured;
            EXPECT_NO_THROW((logger.Write<StreamID::System, ID::Info>("first")));
            EXPECT_NO_THROW((logger.Write<StreamID::System, ID::Info>("second")));
            EXPECT_EQ(captured.Take(), InfoLine("first") + InfoLine("second"));
            // The logger gives up the missing file without creating a new one, as the empty folder
            // shows.
            EXPECT_FALSE(logger.m_fileOpen);
            EXPECT_TRUE(ListLogFolder().empty());
        }

        TEST_F(LoggerTest, ReplacedFileIsLeftAlone)
        {
            Logger logger;
            Start(logger, MakeConfig());
            // The open file moves to moved.log, and a different file takes its name.
            std::filesystem::rename(m_logFolder / s_testFileName, m_logFolder / "moved.log");
            WriteFile((m_logFolder / s_testFileName).string(), "someone else's\n");
            CapturedOutput captured;
            EXPECT_NO_THROW((logger.Write<StreamID::System, ID::Info>("first")));
            EXPECT_NO_THROW((logger.Write<StreamID::System, ID::Info>("second")));
            EXPECT_EQ(captured.Take(), InfoLine("first") + InfoLine("second"));
            EXPECT_FALSE(logger.m_fileOpen);
            // The file now at the logger's path is never written.
            EXPECT_EQ(ReadLog(s_testFileName), "someone else's\n");
            // The stream still wrote into the open file, now under its new name, until the check.
            EXPECT_EQ(ReadLog("moved.log"), InfoLine("first"));
        }

        TEST_F(LoggerTest, FailedRotationLeavesStandardOutputOnlyWithoutAnException)
        {
            const std::string first = InfoLine("first");
            Logger logger;
            Start(logger, MakeConfig());
            // The first line alone reaches the limit, so writing it triggers the rotation.
            logger.m_maxFileSize = first.size();
            // The next file would be created in a folder that does not exist.
            logger.m_folder = m_logFolder / "gone";
            CapturedOutput captured;
            EXPECT_NO_THROW((logger.Write<StreamID::System, ID::Info>("first")));
            EXPECT_NO_THROW((logger.Write<StreamID::System, ID::Info>("second")));
            EXPECT_EQ(captured.Take(), first + InfoLine("second"));
            EXPECT_FALSE(logger.m_fileOpen);
            EXPECT_FALSE(logger.m_file.is_open());
            // The first line stays in the old file. The failed rotation closes that file, and the
            // second line goes to standard output only.
            EXPECT_EQ(ReadLog(s_testFileName), first);
            EXPECT_EQ(ListLogFolder(), std::vector<std::string>{s_testFileName});
        }

        struct MismatchCase
        {
            const char* name;
            std::function<void(Logger&)> write;
            std::uint16_t moduleID;
        };

        void PrintTo(const MismatchCase& value, std::ostream* os)
        {
            *os << value.name;
        }

        class LogStateMismatchTest : public LoggerTest, public ::testing::WithParamInterface<MismatchCase>
        {
        };

        // The flag says a file is open but none is: the line reaches standard output, then the
        // error is raised with the module ID of the sources that log on the stream.
        TEST_P(LogStateMismatchTest, ClosedFileWithTheFlagSetRaisesAfterStandardOutput)
        {
            Logger logger;
            LoggerConfig config = MakeConfig();
            // Start is never called. Only the mask and the clock are set, and m_fileOpen is forced
            // true with no file opened, the state the consistency check reports.
            logger.m_streamMask = config.m_streamMask;
            logger.m_clock = &FixedClock::Now;
            logger.m_fileOpen = true;
            CapturedOutput captured;
            try
            {
                GetParam().write(logger);
                // Reached only if Write returned without throwing.
                ADD_FAILURE() << "no exception";
            }
            catch (const System::Error::ErrorException<System::Error::CategoryID::LogFileConsistency, 30>& exception)
            {
                // The module ID depends on the stream written, as the cases list it; the failing
                // function is reported as Write.
                EXPECT_EQ(exception.GetErrorCode().moduleID, GetParam().moduleID);
                EXPECT_STREQ(exception.GetFunctionName(), "Write");
                std::ostringstream message;
                exception.ComposeMessage(message);
                EXPECT_EQ(message.str(), "Internal state doesn't match file state.");
            }
            // Exactly one line on standard output: the line was written there before the error was
            // raised.
            EXPECT_EQ(SplitLines(captured.Take()).size(), 1u);
        }

        INSTANTIATE_TEST_SUITE_P(
            , LogStateMismatchTest,
            ::testing::Values(MismatchCase{"System", [](Logger& l) { l.Write<StreamID::System, ID::Error>("x"); }, 2},
                              MismatchCase{"Default", [](Logger& l) { l.Write<StreamID::Default, ID::Error>("x"); }, 2},
                              MismatchCase{"Graphics", [](Logger& l) { l.Write<StreamID::Graphics, ID::Error>("x"); }, 3},
                              MismatchCase{"Pallwick", [](Logger& l) { l.Write<StreamID::Pallwick, ID::Error>("x"); }, 11},
                              MismatchCase{"DisplayCache",
                                           [](Logger& l) { l.Write<StreamID::DisplayCache, ID::Error>("x"); }, 2}),
            [](const ::testing::TestParamInfo<MismatchCase>& info) { return info.param.name; });
    }
}
