/*
 * Tests for BackgroundChild and RunChild that start real programs through the shell. They check
 * the peak resident size, the CPU time of running and killed children, and the standard streams
 * left closed on request. Each test checks only what the child itself reports: its exit status,
 * its output or what was measured from outside.
 */
#include "Support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using namespace std::chrono_literals;

        TEST(BackgroundChild, ReportsThePeakResidentSize)
        {
            // tail keeps the last 32 MiB of its input in memory; the shell waits for it.
            const ChildResult large =
                RunChild({"sh", "-c", "head -c 33554432 /dev/zero | tail -c 33554432 >/dev/null"});
            const ChildResult small = RunChild({"true"});
            ASSERT_EQ(large.exitCode, 0) << large.err;
            // The pipeline holds 33554432 bytes, which is 32768 KiB. The shell waits for tail, so
            // tail's peak is the size reported for the shell.
            EXPECT_GE(large.peakResidentKib, 32 * 1024);
            EXPECT_GT(small.peakResidentKib, 0);
            EXPECT_LT(small.peakResidentKib, 16 * 1024);
        }

        TEST(BackgroundChild, CountsTheCpuTimeOfARunningChild)
        {
            BackgroundChild busy({"sh", "-c", "while :; do :; done"});
            BackgroundChild idle({"sleep", "60"});
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            // Polls until the busy loop has used 200 ms of CPU, for at most 30 s, so a slow
            // machine does not fail the test. The sleeping child should stay near zero meanwhile.
            while (busy.GetCpuTime() < 200ms && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_GE(busy.GetCpuTime(), 200ms);
            EXPECT_LT(idle.GetCpuTime(), 100ms);

            busy.Kill();
            // Once the child has been killed and has ended, its CPU time reads as zero.
            EXPECT_EQ(busy.GetCpuTime(), 0ns);
        }

        // The child tells which of its standard streams are open as the bits of its exit status.
        TEST(BackgroundChild, LeavesTheStreamsAskedForClosed)
        {
            const std::string openStreams =
                "status=0; for fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] && status=$((status | 1 << fd)); done; "
                "exit $status";
            // Each open stream sets bit fd of the exit status. All three open gives 1|2|4 = 7,
            // closing 1 leaves 1|4 = 5, and closing all three gives 0.
            for (const auto& [closed, open] : {std::pair{std::vector<int>{}, 7}, std::pair{std::vector<int>{1}, 5},
                                               std::pair{std::vector<int>{0, 1, 2}, 0}})
            {
                SCOPED_TRACE(::testing::PrintToString(closed));
                ChildOptions options;
                options.closedStreams = closed;
                EXPECT_EQ(RunChild({"sh", "-c", openStreams}, options).exitCode, open);
            }
            ChildOptions beyond;
            beyond.closedStreams = {3};
            // Only streams 0, 1 and 2 may be closed, so 3 makes RunChild throw before anything
            // runs.
            EXPECT_THROW(RunChild({"true"}, beyond), std::invalid_argument);
        }
    }
}
