#pragma once

#include <type_traits>

namespace Orvia::System::Types
{
    // One value of an enumeration. It may hold a number that names no enumerator; the
    // receiving function decides what such a value means.
    template <typename Enum>
        requires std::is_enum_v<Enum>
    class EnumValue
    {
    public:
        using Underlying = std::underlying_type_t<Enum>;

        constexpr EnumValue(Enum value) : m_value(value) {}

        constexpr Enum Get() const { return m_value; }
        constexpr Underlying GetValue() const { return static_cast<Underlying>(m_value); }
        constexpr operator Enum() const { return m_value; }

    private:
        Enum m_value;
    };
}
