#include "System/Threads/ThreadManager.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Threads
{
    ThreadManager::ThreadManager() = default;
    ThreadManager::~ThreadManager() = default;

    ThreadManager::MainThread* ThreadManager::GetMainThread()
    {
        static MainThread mainThread;
        return &mainThread;
    }

    void ThreadManager::BindMainThreadToCurrentThread()
    {
        GetMainThread()->BindToCurrentThread();
    }

    bool ThreadManager::Initialize(const Runtime::IConfig*)
    {
        Thread& current = Thread::GetCurrent();
        ORVIA_ASSERT(GetMainThread() == &current, "Initialization must be executes on the main thread.");
        return true;
    }

    bool ThreadManager::TryCreateThread(std::unique_ptr<ThreadEntryPointCallback>, Thread*& thread)
    {
        thread = nullptr;
        return false;
    }

    void ThreadManager::OnThreadFinished(Thread& thread)
    {
        thread.Reset();
    }
}
