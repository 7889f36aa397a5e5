#pragma once

#include <cstdint>
#include <string>

namespace Orvia::System::RemoteDesktop
{
    // One process running in a child session.
    struct RemoteProcessInfo
    {
        std::uint32_t m_processId = 0;
        std::string m_name;
    };
}
