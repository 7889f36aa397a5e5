/*
 * Checks how Thread::Sleep treats its duration. Signals arriving mid-sleep must not shorten it,
 * fractional milliseconds are truncated, and zero, negative, NaN and minus-infinite durations
 * return at once. Counts too large for 64-bit nanoseconds are clamped. The clamping test forks a
 * child that sleeps, then reads through /proc the timespec that the child's pending nanosleep or
 * clock_nanosleep call handed to the kernel.
 */
#include "System/Threads/Sleep.hpp"

#include "Support/WaitFor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;
    namespace Thread = Orvia::System::Thread;

    // Updated from the signal handler, hence an atomic; the timer's constructor zeroes it before
    // the first alarm can arrive.
    std::atomic<int> s_alarms{0};

    void CountAlarm(int)
    {
        s_alarms.fetch_add(1);
    }

    // Delivers SIGALRM every 10 ms to a handler installed without SA_RESTART, so that every
    // signal interrupts a sleeping system call.
    class AlarmTimer
    {
    public:
        AlarmTimer()
        {
            s_alarms = 0;
            // Zero-initialised, so sa_flags lacks SA_RESTART and each alarm makes the sleeping
            // call return early, leaving Sleep to carry on by itself.
            struct sigaction action = {};
            action.sa_handler = CountAlarm;
            sigemptyset(&action.sa_mask);
            sigaction(SIGALRM, &action, &m_previous);
            // The first pair is the reload interval and the second the first expiry, both 10000
            // microseconds.
            const itimerval timer{{0, 10000}, {0, 10000}};
            setitimer(ITIMER_REAL, &timer, nullptr);
        }

        ~AlarmTimer()
        {
            // The timer stops before the earlier handler comes back, so no alarm arrives once the
            // counting handler is gone.
            const itimerval stop{};
            setitimer(ITIMER_REAL, &stop, nullptr);
            sigaction(SIGALRM, &m_previous, nullptr);
        }

    private:
        struct sigaction m_previous = {};
    };

    TEST(Sleep, SignalsDoNotShortenIt)
    {
        AlarmTimer timer;
        const auto start = Clock::now();
        Thread::Sleep(std::chrono::milliseconds(100));
        const auto elapsed = Clock::now() - start;
        // At one alarm per 10 ms a 100 ms sleep sees about ten; at least two shows the sleep
        // really was interrupted and still lasted its full time.
        EXPECT_GE(s_alarms.load(), 2);
        EXPECT_GE(elapsed, std::chrono::milliseconds(100));
    }

    TEST(Sleep, MillisecondsAreTruncated)
    {
        struct Case
        {
            double milliseconds;
            std::chrono::milliseconds lowerBound;
        };
        // Only lower bounds are checked: 2.9 ms must sleep at least 2 ms, and 15.999 ms at least
        // 15 ms.
        const Case cases[] = {{2.9, std::chrono::milliseconds(2)}, {30.0, std::chrono::milliseconds(30)},
                              {15.999, std::chrono::milliseconds(15)}};
        for (const Case& c : cases)
        {
            const auto start = Clock::now();
            Thread::Sleep(c.milliseconds);
            EXPECT_GE(Clock::now() - start, c.lowerBound) << c.milliseconds;
        }
    }

    TEST(Sleep, NothingToSleepReturns)
    {
        // The bound only tells "returned" from "slept for an absurd time".
        const auto start = Clock::now();
        // 0.5 and 0.999 truncate to zero; the rest are negative, NaN or minus infinity.
        for (const double milliseconds : {0.0, 0.5, 0.999, -3.0, -1e300, std::nan(""),
                                          -std::numeric_limits<double>::infinity()})
        {
            Thread::Sleep(milliseconds);
        }
        Thread::Sleep(std::chrono::nanoseconds(0));
        Thread::Sleep(std::chrono::nanoseconds(-1));
        // The smallest int64 count, whose magnitude cannot be held as a positive int64.
        Thread::Sleep(std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::min()));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    }

    // The time a process sleeping in nanosleep or clock_nanosleep asked the kernel for, read
    // from its memory; nothing while it is not in such a call.
    std::optional<timespec> SleepRequest(pid_t process)
    {
        std::ifstream file("/proc/" + std::to_string(process) + "/syscall");
        long number = -1;
        // While the process runs, the file holds a word instead of a number. The read then fails,
        // no arguments are read and the function answers nothing.
        file >> number;
        std::vector<std::uint64_t> arguments;
        for (std::string argument; arguments.size() < 4 && file >> argument;)
        {
            // Arguments are written in hexadecimal with a 0x prefix, which stoull with base 16
            // accepts.
            arguments.push_back(std::stoull(argument, nullptr, 16));
        }
        if (arguments.size() < 4 || (number != SYS_nanosleep && number != SYS_clock_nanosleep))
        {
            return std::nullopt;
        }
        // nanosleep takes the request as its first argument; clock_nanosleep takes it third, after
        // the clock and the flags.
        const std::uint64_t address = number == SYS_nanosleep ? arguments[0] : arguments[2];
        const int memory = open(("/proc/" + std::to_string(process) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
        timespec request{};
        // Reads the timespec straight out of the child's memory at that address; a failed open or
        // a short read answers nothing.
        const ssize_t count =
            memory < 0 ? -1 : pread(memory, &request, sizeof(request), static_cast<off_t>(address));
        if (memory >= 0)
        {
            close(memory);
        }
        return count == static_cast<ssize_t>(sizeof(request)) ? std::optional(request) : std::nullopt;
    }

    // Counts that cannot be held in 64 bits sleep as long as can be said, instead of wrapping
    // around to a short or no sleep: the kernel is asked for the longest time a 64-bit count
    // of nanoseconds says.
    TEST(Sleep, HugeCountsSleepTheLongestTime)
    {
        constexpr std::int64_t longest = std::numeric_limits<std::int64_t>::max();
        // 9.3e12 ms is 9.3e18 ns, just above the largest int64 of about 9.22e18; 1.9e19 ms is
        // beyond even unsigned 64-bit nanoseconds, and the others are farther still.
        for (const double milliseconds : {1.9e19, 1e300, std::numeric_limits<double>::infinity(), 9.3e12})
        {
            SCOPED_TRACE(milliseconds);
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            // The child only sleeps and leaves through _exit, running none of the test framework's
            // exit handling.
            if (child == 0)
            {
                Thread::Sleep(milliseconds);
                _exit(0);
            }
            std::optional<timespec> request;
            int status = 0;
            pid_t ended = 0;
            // Polls until the child is seen inside a sleep call or has ended; waitpid with WNOHANG
            // answers 0 while it still runs.
            Orvia::Tests::WaitFor(
                [&] {
                    request = SleepRequest(child);
                    ended = waitpid(child, &status, WNOHANG);
                    return request.has_value() || ended != 0;
                },
                std::chrono::seconds(10));
            EXPECT_EQ(ended, 0) << "Sleep returned";
            ASSERT_TRUE(request.has_value()) << "the child never slept";
            // The largest int64, 9223372036854775807 ns, splits into 9223372036 seconds and
            // 854775807 nanoseconds.
            EXPECT_EQ(request->tv_sec, longest / 1000000000);
            EXPECT_EQ(request->tv_nsec, longest % 1000000000);
            if (ended == 0)
            {
                // A child still asleep is killed and reaped, so no process outlives its case.
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
            }
        }
    }
}
