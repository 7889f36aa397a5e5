/*
 * Creates, parses and prints 128-bit identifiers. Create seeds the C library generator from the
 * clock and a stack address four times, with a short sleep between two clock reads, then sets the
 * version and variant bits. Parsing checks the whole text against the 8-4-4-4-12 dash layout
 * before reading any digit. ToString writes that layout upper-case in braces, so its output parses
 * back to the same value unless that value is all zero.
 */
#include "System/GUID.hpp"

#include "System/Log/Log.hpp"
#include "System/Threads/Sleep.hpp"

#include <chrono>
#include <cstdlib>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System
{
    namespace
    {
        // 32 hex digits and 4 dashes; the braced form adds two characters.
        constexpr std::uint64_t s_bodyLength = 36;
        constexpr std::uint64_t s_bracedLength = 38;

        // Body offsets of the dashes, after groups of 8, 4, 4 and 4 digits.
        constexpr bool IsDashOffset(std::uint64_t offset)
        {
            return offset == 8 || offset == 13 || offset == 18 || offset == 23;
        }

        constexpr bool IsHexDigit(char c)
        {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }

        // Only called on characters IsHexDigit accepted, so the last branch sees only 'A'-'F': 'C'
        // gives 12.
        constexpr std::uint64_t HexValue(char c)
        {
            if (c >= '0' && c <= '9')
            {
                return static_cast<std::uint64_t>(c - '0');
            }
            if (c >= 'a' && c <= 'f')
            {
                return static_cast<std::uint64_t>(c - 'a' + 10);
            }
            return static_cast<std::uint64_t>(c - 'A' + 10);
        }

        // Reads the hex digits of body offsets [begin, end), skipping the dashes.
        std::uint64_t ReadDigits(const char* body, std::uint64_t begin, std::uint64_t end)
        {
            // Each digit shifts in from the right, so the first ends most significant; 16 digits
            // fill exactly 64 bits.
            std::uint64_t value = 0;
            for (std::uint64_t offset = begin; offset < end; ++offset)
            {
                if (!IsDashOffset(offset))
                {
                    value = (value << 4) | HexValue(body[offset]);
                }
            }
            return value;
        }

        std::int64_t NowNanoseconds()
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        }

        constexpr std::uint32_t Low32(std::uint64_t value)
        {
            return static_cast<std::uint32_t>(value);
        }
    }

    std::uint32_t Random(std::uint64_t seed)
    {
        const std::uint32_t s = Low32(seed);
        // Reseeds the process-wide rand state that every other rand user shares.
        std::srand(s);
        const auto r1 = static_cast<std::uint32_t>(std::rand());
        // The frame's address varies with the process's stack placement.
        volatile int local = 0;
        const auto address = reinterpret_cast<std::uintptr_t>(&local);
        // The second seed mixes the first one, shifted up 8 bits, with the address bits from 16
        // upward.
        std::srand((s << 8) ^ Low32(address >> 16));
        const auto r2 = static_cast<std::uint32_t>(std::rand());
        // r1 goes to the upper bits and r2 is ORed in from bit 0.
        return (r1 << 16) | r2;
    }

    GUID GUID::Create()
    {
        const auto t1 = static_cast<std::uint64_t>(NowNanoseconds());
        const std::uint32_t a = Random(t1);
        const std::uint32_t b = Random(Low32(t1) ^ Low32(t1 >> 16));
        // Waiting a % 5 lets the second clock reading differ from the first, so c and d get seeds
        // of their own.
        Thread::Sleep(static_cast<double>(a % 5));
        const auto t2 = static_cast<std::uint64_t>(NowNanoseconds());
        const std::uint32_t c = Random(Low32(t1) ^ Low32(t2));
        const std::uint32_t d = Random(Low32(t2) | Low32(t1 >> 16));

        GUID guid;
        guid.m_high = (static_cast<std::uint64_t>(b) << 32) | a;
        // Bits 12-15 are the first digit of the third group; setting them to 0100 prints it as
        // '4'.
        guid.m_high = (guid.m_high & ~0xF000ULL) | 0x4000ULL;
        guid.m_low = (static_cast<std::uint64_t>(d) << 32) | c;
        // The top two bits of m_low become 10, so the fourth group starts with 8, 9, A or B.
        guid.m_low = (guid.m_low & ~(3ULL << 62)) | (1ULL << 63);
        return guid;
    }

    bool GUID::IsValidGuidFormat(const char* text, std::uint64_t length)
    {
        // Checking the length first keeps every later index within `length` characters.
        if (length != s_bodyLength && length != s_bracedLength)
        {
            return false;
        }
        const char* body = text;
        if (length == s_bracedLength)
        {
            if (text[0] != '{')
            {
                return false;
            }
            body = text + 1;
        }
        for (std::uint64_t offset = 0; offset < s_bodyLength; ++offset)
        {
            const bool valid = IsDashOffset(offset) ? body[offset] == '-' : IsHexDigit(body[offset]);
            if (!valid)
            {
                return false;
            }
        }
        // In the braced form the closing brace must be at index 37, right after the body.
        return length == s_bodyLength || text[s_bracedLength - 1] == '}';
    }

    bool GUID::TryParseFromString(const char* text, std::uint64_t length, GUID& guid)
    {
        // Set before any check, so every false return leaves the nil GUID.
        guid = Empty();
        if (!IsValidGuidFormat(text, length))
        {
            return false;
        }
        const char* body = length == s_bracedLength ? text + 1 : text;
        // Offsets 0-17 give the high 16 digits; offset 18 is the dash between halves and 19-35
        // give the low 16.
        guid.m_high = ReadDigits(body, 0, 18);
        guid.m_low = ReadDigits(body, 19, s_bodyLength);
        return !guid.IsEmpty();
    }

    std::string GUID::ToString() const
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        // Filled with dashes, so only the digit positions need writing.
        std::string text(s_bracedLength, '-');
        text.front() = '{';
        text.back() = '}';
        // Positions 1-18 hold m_high and 20-36 hold m_low, most significant nibble first.
        std::uint64_t position = 18;
        // Text position p is body offset p - 1; the loop runs from the last digit back, taking the
        // lowest nibble each time.
        for (std::uint64_t value = m_high; position >= 1; --position)
        {
            if (!IsDashOffset(position - 1))
            {
                text[position] = digits[value & 0xF];
                value >>= 4;
            }
        }
        // Position 19, body offset 18, keeps its dash between the two halves.
        position = 36;
        for (std::uint64_t value = m_low; position >= 20; --position)
        {
            if (!IsDashOffset(position - 1))
            {
                text[position] = digits[value & 0xF];
                value >>= 4;
            }
        }
        return text;
    }
}
