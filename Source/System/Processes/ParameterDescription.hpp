/*
 * Holds what the command-line parser knows of one option: its id, whether it is required and
 * whether it takes a value, its names, its help text and its default.
 */
#pragma once

#include <cstdint>
#include <string>

namespace Orvia::System::Processes
{
    // One described command-line option.
    struct ParameterDescription
    {
        std::uint64_t m_id = 0;
        bool m_required = false;
        bool m_takesValue = false;
        std::string m_longName;
        std::string m_shortName;
        std::string m_description;
        std::string m_defaultValue;
    };
}
