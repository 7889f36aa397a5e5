#pragma once

#include "System/Environment/Variable.hpp"

namespace Orvia::System::Environment
{
    // The process's HOME folder, read once at start.
    class DirectoryCache
    {
    public:
        static bool Initialize();

        Variable m_homeDirectory;

        static DirectoryCache m_instance;
    };
}
