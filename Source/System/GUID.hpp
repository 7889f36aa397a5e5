#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Orvia::System
{
    // A 128-bit identifier held as two 64-bit halves, first half first.
    struct GUID
    {
        std::uint64_t m_high = 0;
        std::uint64_t m_low = 0;

        constexpr GUID() = default;
        constexpr GUID(std::uint64_t high, std::uint64_t low) : m_high(high), m_low(low) {}

        constexpr bool IsEmpty() const { return m_high == 0 && m_low == 0; }
        constexpr bool operator==(const GUID&) const = default;

        // A new random GUID in the version-4 layout.
        static GUID Create();

        // Parses 36 characters, or 38 with braces, hex digits in either case.
        static bool TryParse(std::string_view text, GUID& guid);

        // 38 characters: braces around groups of 8, 4, 4, 4 and 12 upper-case hex digits.
        std::string ToString() const;
    };
}
