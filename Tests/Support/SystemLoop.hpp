#pragma once

#include "System/Runtime/ISystem.hpp"
#include "System/Threads/Thread.hpp"

namespace Orvia::Tests
{
    // Runs the update loop of `system` on `thread`, the calling one, as a system's own work does.
    inline void RunUpdateLoop(System::Runtime::ISystem& system, System::Threads::Thread& thread)
    {
        system.SetThread(thread);
        system.PreUpdateLoop();
        system.UpdateLoop();
        system.PostUpdateLoop();
    }

    // Work that runs the update loop of a system on the thread that runs the work.
    class LoopWork : public System::Threads::ThreadEntryPointCallback
    {
    public:
        explicit LoopWork(System::Runtime::ISystem& system) : m_system(system) {}
        void Run() override { RunUpdateLoop(m_system, *m_thread); }

    private:
        System::Runtime::ISystem& m_system;
    };
}
