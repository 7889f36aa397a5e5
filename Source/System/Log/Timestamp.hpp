#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace Orvia::System::Log
{
    // A time as "YYYY-MM-DDTHH:MM:SS.fffffffZ": UTC, with the fraction of the second in units of
    // 100 ns, seven digits with leading zeros. Log lines and the snipping tool's files carry it.
    // Safe in a signal handler: it allocates nothing and never consults the time zone.
    class Timestamp
    {
    public:
        explicit Timestamp(std::chrono::system_clock::time_point time);

        std::string_view GetText() const { return {m_text, m_length}; }

    private:
        // Room for any year a 64-bit time can name.
        char m_text[64];
        std::size_t m_length = 0;
    };
}
