#include "Support/CapturedOutput.hpp"
#include "Support/FileSizeLimit.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvia::Tests
{
    namespace
    {
        // The last piece stays in the buffer of the C stream: taking the output flushes it.
        void WriteThreeWays(StandardStream stream)
        {
            std::ostream& out = stream == StandardStream::Output ? std::cout : std::cerr;
            std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
            out << "stream " << std::flush;
            [[maybe_unused]] const ssize_t written = ::write(static_cast<int>(stream), "descriptor ", 11);
            std::fputs("stdio.", file);
        }

        class CapturedOutputTest : public ::testing::TestWithParam<StandardStream>
        {
        };

        // Whatever way a line takes, it arrives in the order it was written.
        TEST_P(CapturedOutputTest, CollectsEveryWayOfWriting)
        {
            CapturedOutput captured(GetParam());
            WriteThreeWays(GetParam());
            EXPECT_EQ(captured.Take(), "stream descriptor stdio.");
            EXPECT_EQ(captured.Take(), "");
        }

        // The stream goes back where it went before: into an outer capture here.
        TEST_P(CapturedOutputTest, GivesTheStreamBackWhenTakenAndWhenGone)
        {
            CapturedOutput outer(GetParam());
            {
                CapturedOutput inner(GetParam());
                WriteThreeWays(GetParam());
                EXPECT_EQ(inner.Take(), "stream descriptor stdio.");
                WriteThreeWays(GetParam());
            }
            {
                CapturedOutput dropped(GetParam());
                WriteThreeWays(GetParam());
            }
            WriteThreeWays(GetParam());
            EXPECT_EQ(outer.Take(), "stream descriptor stdio.stream descriptor stdio.");
        }

        INSTANTIATE_TEST_SUITE_P(Streams, CapturedOutputTest,
                                 ::testing::Values(StandardStream::Output, StandardStream::Error),
                                 [](const ::testing::TestParamInfo<StandardStream>& info) {
                                     return info.param == StandardStream::Output ? "Output" : "Error";
                                 });

        // Far more than a pipe holds at once.
        TEST(CapturedOutput, KeepsALongOutputWhole)
        {
            const std::string line(999, 'x');
            CapturedOutput captured;
            for (int count = 0; count < 4096; ++count)
            {
                std::cout << line << '\n';
            }
            const std::string output = captured.Take();
            EXPECT_EQ(output.size(), 4096u * 1000u);
            EXPECT_EQ(output.substr(output.size() - 1000), line + '\n');
        }

        // A test that limits the size of the files it writes still sees all its output.
        TEST(CapturedOutput, IsNotCutByAFileSizeLimit)
        {
            std::string output;
            {
                const FileSizeLimit limit(16);
                CapturedOutput captured;
                std::cout << std::string(100, 'y') << std::flush;
                output = captured.Take();
            }
            EXPECT_EQ(output, std::string(100, 'y'));
        }

        // A child started meanwhile inherits the stream and may keep it open long after.
        TEST(CapturedOutput, TakeDoesNotWaitForAChildThatHoldsTheStream)
        {
            CapturedOutput captured;
            std::cout << "before" << std::flush;
            char sleep[] = "sleep";
            char seconds[] = "30";
            char* arguments[] = {sleep, seconds, nullptr};
            pid_t child = -1;
            ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, arguments, environ), 0);
            const std::string output = captured.Take();
            EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the capture waited for the child's end";
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            EXPECT_EQ(output, "before");
        }
    }
}
