#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Orvia::System
{
    // A 128-bit identifier held as two 64-bit halves, first half first. The text form is a
    // stored format: files and configurations carry it.
    struct GUID
    {
        std::uint64_t m_high = 0;
        std::uint64_t m_low = 0;

        constexpr GUID() = default;
        constexpr GUID(std::uint64_t high, std::uint64_t low) : m_high(high), m_low(low) {}

        static constexpr GUID Empty() { return {}; }
        constexpr bool IsEmpty() const { return m_high == 0 && m_low == 0; }
        constexpr bool operator==(const GUID&) const = default;

        // A new GUID in the version-4 layout; blocks the caller for up to 4 ms.
        static GUID Create();

        // Parses 36 characters, or 38 with braces, hex digits in either case. Reads exactly `length`
        // characters. False, with the nil GUID in `guid`, for a malformed or all-zero text.
        static bool TryParseFromString(const char* text, std::uint64_t length, GUID& guid);
        static bool TryParse(std::string_view text, GUID& guid)
        {
            return TryParseFromString(text.data(), text.size(), guid);
        }
        static bool IsValidGuidFormat(const char* text, std::uint64_t length);

        // 38 characters: braces around groups of 8, 4, 4, 4 and 12 upper-case hex digits.
        std::string ToString() const;
    };

    // A pseudo-random value from the C library's generator, reseeded on every call.
    std::uint32_t Random(std::uint64_t seed);
}
