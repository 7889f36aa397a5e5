/*
 * Gathers what startup passes on: whether other instances are to be ended, the parsed parameters
 * and a pointer to a display pointer, the last two null unless set.
 */
#pragma once

#include "System/NativeDisplay.hpp"

namespace Orvia::System::Processes
{
    class Parameters;
}

namespace Orvia::System::Runtime
{
    // What `main` hands to `Application::Run`.
    struct ApplicationParameters
    {
        bool m_reserved = false;
        bool m_terminateOtherInstances = false;
        Processes::Parameters* m_parameters = nullptr;
        Display** m_display = nullptr;
    };
}
