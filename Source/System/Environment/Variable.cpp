/*
 * Reads one environment variable into a Variable, and logs a warning when the variable is unset.
 */
#include "System/Environment/Variable.hpp"

#include "System/Log/Log.hpp"

#include <cstdlib>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Environment
{
    bool Variable::Load(const char* name, Variable& variable)
    {
        if (const char* value = std::getenv(name))
        {
            variable = Variable{name, value};
            // A variable that is set but empty is stored, yet still reported as a failure.
            return !variable.m_value.empty();
        }
        ORVIA_LOG(System, Warning, "Failed to retrieve the users home directory from environment.");
        // When unset, the name is still recorded, and any earlier value is cleared.
        variable = Variable{name, {}};
        return false;
    }
}
