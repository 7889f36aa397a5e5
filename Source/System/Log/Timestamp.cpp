/*
 * Formats a system-clock time as UTC text with a seven-digit fraction into the Timestamp's fixed
 * buffer, using integer arithmetic only. The constructor splits the nanoseconds since the epoch
 * into whole days, the second of the day and the sub-second remainder. CivilFromDays turns the
 * days into a date, and TextBuilder writes each field, dropping characters once the buffer is
 * full.
 */
#include "System/Log/Timestamp.hpp"

#include <cstdint>

namespace Orvia::System::Log
{
    namespace
    {
        // Month 1 to 12 and day 1 to 31; the year may be negative or above 9999.
        struct CivilDate
        {
            std::int64_t year;
            unsigned month;
            unsigned day;
        };

        // The proleptic Gregorian date of a count of days since 1970-01-01, by arithmetic
        // alone: a signal handler's log line uses it, where gmtime_r may load the time zone
        // and allocate.
        CivilDate CivilFromDays(std::int64_t days)
        {
            // Moves the origin to 0000-03-01, so the leap day falls at the end of a year and each
            // 400-year era holds 146097 days. Example: day 0 (1970-01-01) becomes 719468, era 4,
            // dayOfEra 135080, yearOfEra 369, dayOfYear 306, shiftedMonth 10, day 1, month 1, year
            // 369 + 1600 + 1 = 1970.
            days += 719468;
            // Floor division, so a negative count lands in the earlier era instead of rounding
            // toward zero.
            const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
            const std::int64_t dayOfEra = days - era * 146097;
            // Removes the leap days of every 4th, 100th and 400th year to get the year within the
            // era, 0 to 399.
            const std::int64_t yearOfEra =
                (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
            const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
            // Months counted from March as 0 to 11; each five-month run spans 153 days.
            const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
            const unsigned day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
            const unsigned month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
            // January and February belong to the next civil year, because the shifted year starts
            // in March.
            return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
        }

        // Appends to a caller's buffer, always leaving the last byte unused, and silently drops
        // whatever does not fit.
        class TextBuilder
        {
        public:
            TextBuilder(char* text, std::size_t capacity) : m_text(text), m_capacity(capacity) {}

            void Put(char character)
            {
                if (m_length + 1 < m_capacity)
                {
                    m_text[m_length++] = character;
                }
            }

            // `value` in decimal, at least `width` digits with leading zeros.
            void PutNumber(std::uint64_t value, int width)
            {
                // Twenty digits hold any 64-bit value; the widths used here are at most 7.
                char digits[24];
                int count = 0;
                // Digits come out least significant first and are written back in reverse; the
                // do-while gives 0 its single digit.
                do
                {
                    digits[count++] = static_cast<char>('0' + value % 10);
                    value /= 10;
                } while (value != 0);
                for (; count < width; ++count)
                {
                    digits[count] = '0';
                }
                while (count > 0)
                {
                    Put(digits[--count]);
                }
            }

            std::size_t GetLength() const { return m_length; }

        private:
            char* m_text;
            std::size_t m_capacity;
            std::size_t m_length = 0;
        };
    }

    Timestamp::Timestamp(std::chrono::system_clock::time_point time)
    {
        constexpr std::int64_t nanosecondsPerSecond = 1000000000;
        constexpr std::int64_t secondsPerDay = 86400;
        const std::int64_t nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
        // Times before the epoch count their fraction forward from the earlier second.
        std::int64_t seconds = nanoseconds / nanosecondsPerSecond;
        // Example: -1 ns gives seconds 0 and remainder -1, which is corrected to second -1 with
        // remainder 999999999.
        std::int64_t remainder = nanoseconds % nanosecondsPerSecond;
        if (remainder < 0)
        {
            remainder += nanosecondsPerSecond;
            --seconds;
        }
        std::int64_t days = seconds / secondsPerDay;
        // The same floor correction applies to days: second -1 becomes day -1 at second 86399,
        // which is 1969-12-31T23:59:59.
        std::int64_t secondOfDay = seconds % secondsPerDay;
        if (secondOfDay < 0)
        {
            secondOfDay += secondsPerDay;
            --days;
        }
        const CivilDate date = CivilFromDays(days);

        TextBuilder text(m_text, sizeof(m_text));
        // As strftime's %F writes years outside 0 to 9999.
        if (date.year < 0)
        {
            text.Put('-');
        }
        else if (date.year > 9999)
        {
            text.Put('+');
        }
        // The magnitude, padded to four digits: year 5 gives 0005 and year -44 gives -0044.
        text.PutNumber(static_cast<std::uint64_t>(date.year < 0 ? -date.year : date.year), 4);
        text.Put('-');
        text.PutNumber(date.month, 2);
        text.Put('-');
        text.PutNumber(date.day, 2);
        text.Put('T');
        text.PutNumber(static_cast<std::uint64_t>(secondOfDay / 3600), 2);
        text.Put(':');
        text.PutNumber(static_cast<std::uint64_t>(secondOfDay / 60 % 60), 2);
        text.Put(':');
        text.PutNumber(static_cast<std::uint64_t>(secondOfDay % 60), 2);
        text.Put('.');
        // Hundreds of nanoseconds: 123456789 ns becomes 1234567, and 5000 ns becomes 0000050.
        text.PutNumber(static_cast<std::uint64_t>(remainder / 100), 7);
        text.Put('Z');
        m_length = text.GetLength();
    }
}
