#pragma once

#include <string>

namespace Orvia::System::Environment
{
    // A named environment variable and its value.
    struct Variable
    {
        std::string m_name;
        std::string m_value;

        // Reads `name` from the environment; true when the value is not empty.
        static bool Load(const char* name, Variable& variable);
    };
}
