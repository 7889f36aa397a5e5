/*
 * Copies a string literal, terminator included, into a fixed array at compile time and keeps its
 * length without the terminator, so the text can be handed around as a template argument.
 */
#pragma once

#include <cstddef>

namespace Orvia::System::Constexpr
{
    // A fixed compile-time string, usable as a template argument.
    template <std::size_t Capacity>
    struct CharacterArray
    {
        char m_characters[Capacity] = {};
        std::size_t m_length = 0;

        template <std::size_t N>
        consteval CharacterArray(const char (&text)[N])
        {
            static_assert(N <= Capacity, "Text does not fit into the character array.");
            for (std::size_t i = 0; i < N; ++i)
            {
                m_characters[i] = text[i];
            }
            // N counts the terminating null, so for "abc" N is 4, m_length becomes 3 and the null
            // stays at index 3.
            m_length = N - 1;
        }

        constexpr const char* GetData() const { return m_characters; }
        constexpr std::size_t GetLength() const { return m_length; }
    };
}
