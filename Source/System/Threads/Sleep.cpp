/*
 * Blocking sleeps for the calling thread. The nanosecond form splits the count for nanosleep and
 * resumes after signals, while the millisecond form filters, clamps and truncates its count before
 * passing it on.
 */
#include "System/Threads/Sleep.hpp"

#include "System/Log/Log.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <time.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Thread
{
    void Sleep(std::chrono::nanoseconds duration)
    {
        const std::int64_t nanoseconds = duration.count();
        if (nanoseconds <= 0)
        {
            return;
        }
        timespec interval{};
        interval.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        interval.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        // nanosleep writes the time left back into interval, so after EINTR the next call sleeps
        // only the remainder; any other error ends the wait.
        while (nanosleep(&interval, &interval) != 0 && errno == EINTR)
        {
        }
    }

    void Sleep(double milliseconds)
    {
        // Negative and NaN counts do not sleep; counts too large to convert sleep as long as can be said.
        if (!(milliseconds >= 1.0))
        {
            return;
        }
        // Milliseconds above this would overflow int64 once multiplied by 1,000,000.
        constexpr std::int64_t maximumMilliseconds = std::numeric_limits<std::int64_t>::max() / 1000000;
        if (milliseconds >= static_cast<double>(maximumMilliseconds))
        {
            Sleep(std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max()));
            return;
        }
        // Example: 250.7 truncates to 250 ms, which is 250,000,000 ns.
        const auto whole = static_cast<std::int64_t>(milliseconds);
        Sleep(std::chrono::nanoseconds(whole * 1000000));
    }
}
