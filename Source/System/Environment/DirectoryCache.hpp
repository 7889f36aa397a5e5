#pragma once

#include "System/Environment/Variable.hpp"

namespace Orvia::System::Environment
{
    // The process's HOME folder, read once at start.
    class DirectoryCache
    {
    public:
        // Reads HOME; false, with an empty value, unless it is an absolute UTF-8 path of an
        // existing folder.
        static bool Initialize();

        Variable m_homeDirectory;

        // Constant-initialised: usable, empty, before any code runs.
        static constinit DirectoryCache m_instance;
    };
}
