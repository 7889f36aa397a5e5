#include "System/Log/Timestamp.hpp"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace Orvia::System::Log
{
    Timestamp::Timestamp(std::chrono::system_clock::time_point time)
    {
        constexpr std::int64_t nanosecondsPerSecond = 1000000000;
        const std::int64_t nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
        // Times before the epoch count their fraction forward from the earlier second.
        std::int64_t seconds = nanoseconds / nanosecondsPerSecond;
        std::int64_t remainder = nanoseconds % nanosecondsPerSecond;
        if (remainder < 0)
        {
            remainder += nanosecondsPerSecond;
            --seconds;
        }
        const std::time_t wholeSeconds = seconds;
        std::tm utc{};
        gmtime_r(&wholeSeconds, &utc);
        m_length = std::strftime(m_text, sizeof(m_text), "%FT%T.", &utc);
        const int written = std::snprintf(m_text + m_length, sizeof(m_text) - m_length, "%07lldZ",
                                          static_cast<long long>(remainder / 100));
        if (written > 0)
        {
            m_length += static_cast<std::size_t>(written);
        }
    }
}
