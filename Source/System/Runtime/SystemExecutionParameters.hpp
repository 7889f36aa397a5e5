#pragma once

#include "System/Threads/Thread.hpp"

#include <cstdint>
#include <memory>

namespace Orvia::System::Runtime
{
    // What a system declares about how it runs; filled by its `GetExecutionParameters`.
    struct SystemExecutionParameters
    {
        enum class ThreadModel : std::uint32_t
        {
            Unspecified = 1,
            DedicatedThread = 3,
        };

        ThreadModel m_executionType = ThreadModel::Unspecified;
        std::uint64_t m_reserved = 0;
        // The work the system's thread runs.
        std::unique_ptr<Threads::ThreadEntryPointCallback> m_entryPointCallback;
    };
}
