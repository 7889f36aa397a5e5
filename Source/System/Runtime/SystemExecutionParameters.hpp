#pragma once

namespace Orvia::System::Runtime
{
    // How a system asks to be run: on a thread of its own or not at all.
    struct SystemExecutionParameters
    {
        bool m_dedicatedThread = false;
    };
}
