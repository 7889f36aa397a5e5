/*
 * Checks that Timestamp renders a system clock time as UTC text with seven fraction digits and a
 * trailing Z. It runs under a time zone set far from UTC, so any local-time conversion would show
 * in the text. The fixture swaps TZ in for each case and restores it afterwards. The cases cover
 * microsecond and nanosecond parts, the epoch and a time just before it.
 */
#include "System/Log/Timestamp.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace Orvia::System::Log
{
    namespace
    {
        using namespace std::chrono_literals;
        using Clock = std::chrono::system_clock;

        // 2024-03-09T13:04:05 UTC.
        constexpr Clock::time_point s_second = std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + 13h + 4min + 5s;

        struct TimestampCase
        {
            const char* name;
            Clock::time_point time;
            const char* expected;
        };

        // Lets gtest print a case by its name instead of its bytes.
        void PrintTo(const TimestampCase& value, std::ostream* os)
        {
            *os << value.name;
        }

        // Runs each case in a time zone far from UTC: the text must not follow it.
        class TimestampTest : public ::testing::TestWithParam<TimestampCase>
        {
        protected:
            TimestampTest()
            {
                if (const char* zone = std::getenv("TZ"))
                {
                    m_previousZone = zone;
                }
                // A POSIX TZ string with an offset of nine and a half hours; tzset makes the C
                // library reread TZ.
                setenv("TZ", "ORV+09:30", 1);
                tzset();
            }

            ~TimestampTest() override
            {
                // Restores the zone that was set before, or removes TZ if none was, so later tests
                // run under the zone they started with.
                if (m_previousZone)
                {
                    setenv("TZ", m_previousZone->c_str(), 1);
                }
                else
                {
                    unsetenv("TZ");
                }
                tzset();
            }

            std::optional<std::string> m_previousZone;
        };

        TEST_P(TimestampTest, WritesUtcWithSevenFractionDigits)
        {
            EXPECT_EQ(Timestamp(GetParam().time).GetText(), GetParam().expected);
        }

        const TimestampCase s_cases[] = {
            {"OnTheSecond", s_second, "2024-03-09T13:04:05.0000000Z"},
            {"FiveMicroseconds", s_second + 5us, "2024-03-09T13:04:05.0000050Z"},
            {"FortyTwoMicroseconds", s_second + 42us, "2024-03-09T13:04:05.0000420Z"},
            {"SixDigitMicroseconds", s_second + 123456us, "2024-03-09T13:04:05.1234560Z"},
            {"LastHundredNanoseconds", s_second + 999999999ns, "2024-03-09T13:04:05.9999999Z"},
            {"BelowOneHundredNanoseconds", s_second + 99ns, "2024-03-09T13:04:05.0000000Z"},
            {"Epoch", Clock::time_point{}, "1970-01-01T00:00:00.0000000Z"},
            {"BeforeTheEpoch", Clock::time_point{} - 1us, "1969-12-31T23:59:59.9999990Z"},
        };

        INSTANTIATE_TEST_SUITE_P(Times, TimestampTest, ::testing::ValuesIn(s_cases),
                                 [](const auto& info) { return std::string(info.param.name); });
    }
}
