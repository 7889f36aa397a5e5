#include "Kelstow/Tools/Entry/StandardStreams.hpp"

#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Kelstow/Tools/Snipping/PallwickRunFixture.hpp"
#include "Support/BuildTree.hpp"
#include "Support/XServer.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Both programs started without standard input, output or error, as `<&-`, `>&-` and `2>&-` in a
// shell leave them: each runs as with the stream sent to /dev/null. Left free, a descriptor 0, 1
// or 2 was taken by the X connection or the log file, and what was meant for the stream went
// there: the run hung, or wrote each log line twice.
namespace Orvia::Tests
{
    namespace
    {
        using namespace std::chrono_literals;

        struct Closing
        {
            const char* shell;
            std::vector<int> streams;
        };

        const std::vector<Closing> s_closings = {
            {">&-", {1}}, {"2>&-", {2}}, {"<&- >&-", {0, 1}}, {"<&- >&- 2>&-", {0, 1, 2}}};

        bool Closes(const Closing& closing, int stream)
        {
            return std::find(closing.streams.begin(), closing.streams.end(), stream) != closing.streams.end();
        }

        const std::string s_tessaly = BinDirectory() + "/Tessaly";

        // A run that ends as documented takes well under this: a hang is a failure, not a stuck suite.
        constexpr auto s_runLimit = 10s;

        ChildOptions Closed(const Closing& closing)
        {
            ChildOptions options;
            options.closedStreams = closing.streams;
            options.timeout = s_runLimit;
            return options;
        }

        // Where each of descriptors 0, 1 and 2 points, as fstat sees it; nullopt for a closed one.
        struct Target
        {
            dev_t device = 0;
            ino_t inode = 0;
            dev_t represented = 0;
            bool inherited = false;

            friend bool operator==(const Target&, const Target&) = default;
        };

        std::optional<Target> TargetOf(int descriptor)
        {
            struct stat status{};
            const int flags = fcntl(descriptor, F_GETFD);
            if (flags < 0 || fstat(descriptor, &status) != 0)
            {
                return std::nullopt;
            }
            return Target{status.st_dev, status.st_ino, status.st_rdev, (flags & FD_CLOEXEC) == 0};
        }

        Target NullDevice()
        {
            struct stat status{};
            EXPECT_EQ(stat("/dev/null", &status), 0);
            return Target{status.st_dev, status.st_ino, status.st_rdev, true};
        }

        // Each line of the run's log file, which must hold every line once.
        void ExpectEachLogLineOnce(const std::string& home)
        {
            const std::vector<std::filesystem::path> logs = FilesWithExtension(home + "/.orvia/Logs", ".log");
            ASSERT_EQ(logs.size(), 1u);
            const std::string text = ReadFile(logs[0]);
            std::map<std::string, int> counts;
            std::size_t start = 0;
            for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
            {
                ++counts[text.substr(start, end - start)];
                start = end + 1;
            }
            EXPECT_NE(text.find("Preview started."), std::string::npos) << text;
            for (const auto& [line, count] : counts)
            {
                EXPECT_EQ(count, 1) << line;
            }
        }

        // Runs that end before a window opens: a server without OpenGL serves them all.
        class CommandLineStreamsTest : public XServerTest
        {
        protected:
            ProgramRunner m_pallwick{s_pallwick};
            ProgramRunner m_tessaly{s_tessaly};
        };

        // One-shot snips, each run on a home and folder of its own, on one server with OpenGL.
        class SnipStreamsTest : public PallwickRunTest
        {
        protected:
            // Starts `-s true -o FOLDER` with the extra arguments, drags out a 200 x 150
            // selection from the middle of the screen and waits for the end. The folder must then
            // hold the snip's image and document.
            ChildResult SnipOnce(const std::string& folder, const std::string& home, const std::vector<std::string>& extra,
                                 ChildOptions options)
            {
                std::vector<std::string> arguments{"-s", "true", "-o", folder};
                arguments.insert(arguments.end(), extra.begin(), extra.end());
                options.environment["HOME"] = home;
                options.timeout = 20s;
                MovePointerTo(s_screenWidth / 2, s_screenHeight / 2);
                BackgroundChild& program = StartWithOptions(arguments, std::move(options));
                if (!WaitForOverlay(10s).has_value())
                {
                    ADD_FAILURE() << "no overlay";
                    program.Kill();
                    return program.Finish();
                }
                Drag(-300, -200, 200, 150);
                const ChildResult result = program.Finish();
                const std::vector<std::filesystem::path> images = FilesWithExtension(folder, ".png");
                const std::vector<std::filesystem::path> documents = FilesWithExtension(folder, ".json");
                EXPECT_EQ(images.size(), 1u);
                EXPECT_EQ(documents.size(), 1u);
                if (images.size() == 1u && documents.size() == 1u)
                {
                    EXPECT_EQ(images[0].stem(), documents[0].stem());
                }
                return result;
            }
        };
    }

    // The step itself, in a child of its own: each stream closed before it points to /dev/null
    // after it, inheritable; each open one is left where it was.
    TEST(StandardStreamsDeathTest, OpensEachClosedStreamOnTheNullDevice)
    {
        const Target nullDevice = NullDevice();
        for (const Closing& closing : s_closings)
        {
            SCOPED_TRACE(closing.shell);
            EXPECT_EXIT(
                {
                    std::optional<Target> before[3];
                    for (const int stream : closing.streams)
                    {
                        close(stream);
                    }
                    for (int stream = 0; stream < 3; ++stream)
                    {
                        before[stream] = TargetOf(stream);
                    }
                    const bool opened = Kelstow::Tools::Entry::OpenClosedStandardStreams();
                    int wrong = opened ? 0 : 8;
                    for (int stream = 0; stream < 3; ++stream)
                    {
                        const std::optional<Target> after = TargetOf(stream);
                        const Target expected = before[stream] ? *before[stream] : nullDevice;
                        wrong |= after == expected ? 0 : 1 << stream;
                    }
                    std::_Exit(wrong);
                },
                ::testing::ExitedWithCode(0), "");
        }
    }

    // Help, a wrong parameter and the HID gadget's check each end with their documented code.
    // Where standard output is open it holds what it always does; standard error stays empty.
    TEST_F(CommandLineStreamsTest, EachRunEndsWithItsCode)
    {
        struct Row
        {
            const char* name;
            const ProgramRunner& program;
            std::vector<std::string> arguments;
            int exitCode;
            // How standard output begins.
            std::string out;
        };
        const std::vector<Row> rows = {
            {"Pallwick -h", m_pallwick, {"-h"}, 0, "Usage: Pallwick [option(s)]\n"},
            {"Pallwick -x", m_pallwick, {"-x"}, 255, ResultDocument("Wrong Parameter(s)", -1)},
            // The value depends on the machine's gadget.
            {"Tessaly -chu", m_tessaly, {"-chu"}, 0, "{\n    \"name\": \"Success\",\n    \"code\": 0,\n"}};
        for (const Row& row : rows)
        {
            for (const Closing& closing : s_closings)
            {
                SCOPED_TRACE(std::string(row.name) + " " + closing.shell);
                const ChildResult result = row.program.Run(row.arguments, Closed(closing));
                if (result.signal)
                {
                    ADD_FAILURE() << "still running after " << s_runLimit.count() << " s";
                    continue;
                }
                EXPECT_EQ(result.exitCode, row.exitCode);
                if (!Closes(closing, 1))
                {
                    EXPECT_TRUE(LastJsonDocument(result.out).starts_with(row.out) || result.out.starts_with(row.out))
                        << result.out;
                }
                EXPECT_EQ(result.err, "");
            }
        }
    }

    // Where /dev/null cannot be opened (a file system over /dev), a program started without a
    // stream ends at once with 255 and a line on standard error; with every stream open it
    // needs no /dev/null and runs as always.
    TEST_F(CommandLineStreamsTest, WithoutNullDeviceAClosedStreamEndsTheRun)
    {
        if (geteuid() != 0)
        {
            GTEST_SKIP() << "mounting over /dev needs root";
        }
        const std::vector<std::string> withoutDev = {
            "unshare", "-m", "sh", "-c", "mount --make-rprivate / && mount -t tmpfs none /dev && exec \"$0\" \"$@\""};
        const std::string failure = "Failed to open '/dev/null' for a closed standard stream: No such file or directory.\n";
        for (const ProgramRunner* program : {&m_pallwick, &m_tessaly})
        {
            const std::vector<std::string> arguments = {program == &m_pallwick ? "-h" : "-chu"};
            SCOPED_TRACE(arguments.front());
            ChildOptions closed = Closed(s_closings[0]);
            closed.launcher = withoutDev;
            const ChildResult ended = program->Run(arguments, closed);
            EXPECT_EQ(ended.exitCode, 255);
            EXPECT_EQ(ended.err, failure);

            ChildOptions open;
            open.launcher = withoutDev;
            open.timeout = s_runLimit;
            const ChildResult ran = program->Run(arguments, open);
            EXPECT_EQ(ran.exitCode, 0);
            EXPECT_NE(ran.out, "");
            EXPECT_EQ(ran.err, "");
        }
    }

    // A one-shot run saves its snip and ends with 0, whichever streams it started without, and
    // its log file holds each line once. An oversized configuration's Warning, written before the
    // logger exists, goes to standard error: closed, the run goes on all the same.
    TEST_F(SnipStreamsTest, OneShotSavesItsSnip)
    {
        WriteFile(Scratch() + "/big.json", std::string(1048577, ' '));
        const std::string warning = "Warning: Configuration file 'big.json' holds 1048577 bytes, more than the 1048576 "
                                    "a configuration file may hold: it is not loaded.\n";
        struct Row
        {
            Closing closing;
            std::vector<std::string> extra;
        };
        std::vector<Row> rows;
        for (const Closing& closing : s_closings)
        {
            rows.push_back(Row{closing, {}});
        }
        rows.push_back(Row{Closing{"2>&-", {2}}, {"-c", "big.json"}});
        rows.push_back(Row{Closing{"", {}}, {"-c", "big.json"}});
        for (std::size_t index = 0; index < rows.size(); ++index)
        {
            const Row& row = rows[index];
            SCOPED_TRACE(std::string(row.closing.shell) + (row.extra.empty() ? "" : " -c big.json"));
            const std::string run = Scratch() + "/" + std::to_string(index);
            std::filesystem::create_directories(run + "/home");
            ChildOptions options;
            options.closedStreams = row.closing.streams;
            options.workingDirectory = Scratch();
            const ChildResult result = SnipOnce(run + "/snips", run + "/home", row.extra, std::move(options));
            EXPECT_EQ(result.exitCode, 0);
            if (!Closes(row.closing, 1))
            {
                EXPECT_EQ(LastJsonDocument(result.out), s_success);
            }
            if (!Closes(row.closing, 2))
            {
                EXPECT_EQ(result.err, row.extra.empty() ? "" : warning);
            }
            ExpectEachLogLineOnce(run + "/home");
        }
    }
}
