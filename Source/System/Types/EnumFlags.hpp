/*
 * Keeps a set of enumeration flags as one raw value of the enumeration's underlying type. Flags
 * combine through | and |=, and IsSet tests whole flags. FromValue wraps a raw number without
 * checking which bits it holds.
 */
#pragma once

#include <type_traits>

namespace Orvia::System::Types
{
    // A set of the flag bits of a flag enumeration, stored in one value of the enumeration's width.
    template <typename Enum>
        requires std::is_enum_v<Enum>
    class EnumFlags
    {
    public:
        using Underlying = std::underlying_type_t<Enum>;

        constexpr EnumFlags() = default;
        constexpr EnumFlags(Enum flag) : m_value(static_cast<Underlying>(flag)) {}

        static constexpr EnumFlags FromValue(Underlying value)
        {
            EnumFlags flags;
            flags.m_value = value;
            return flags;
        }

        constexpr Underlying GetValue() const { return m_value; }
        constexpr bool IsEmpty() const { return m_value == 0; }
        // True when every bit of `flag` is set.
        constexpr bool IsSet(Enum flag) const
        {
            const auto bits = static_cast<Underlying>(flag);
            // Every bit must match: with 0b0101 stored, flag 0b0100 gives true and 0b0110 gives
            // false; a zero flag always counts as set.
            return (m_value & bits) == bits;
        }

        constexpr EnumFlags& operator|=(EnumFlags other)
        {
            // The cast back is needed because | promotes narrow underlying types to int.
            m_value = static_cast<Underlying>(m_value | other.m_value);
            return *this;
        }
        friend constexpr EnumFlags operator|(EnumFlags left, EnumFlags right) { return left |= right; }
        friend constexpr EnumFlags operator|(EnumFlags left, Enum right) { return left |= right; }
        friend constexpr bool operator==(EnumFlags, EnumFlags) = default;

    private:
        Underlying m_value = 0;
    };
}
