#pragma once

#include "System/Runtime/Config.hpp"
#include "System/Runtime/System.hpp"
#include "System/Threads/Thread.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>

namespace Orvia::System::Threads
{
    // The "ThreadingSystem": the main-thread record and a pool of fifteen worker records,
    // at most sixteen threads together.
    class ThreadManager
        : public Runtime::System<ThreadManager, "ThreadingSystem", GUID{0x1A6C3547235045D0ULL, 0xB8BEE0C8D835363CULL},
                                 Runtime::EmptyConfig, 0x0F8BA2E9>
    {
    public:
        static constexpr std::uint16_t s_maxThreadCount = 16;
        static constexpr ThreadID s_mainThreadId = 1;

        class MainThread : public Thread
        {
        public:
            MainThread() : Thread(NoThreadIndex, s_mainThreadId, Status::Main) {}
            void BindToCurrentThread() { s_currentThread = this; }
        };

        ThreadManager();
        ~ThreadManager() override;

        static MainThread* GetMainThread();
        static void BindMainThreadToCurrentThread();

        bool Initialize(const Runtime::IConfig* config) override;
        void GetExecutionParameters(Runtime::SystemExecutionParameters&) override {}

        // Starts `callback` on a pooled thread and stores the record in `thread`. False, with
        // `thread` null and the callback left with the caller, when all threads are in use.
        bool TryCreateThread(std::unique_ptr<ThreadEntryPointCallback>&& callback, Thread*& thread);
        // The on-finished function of every record this manager starts.
        void OnThreadFinished(Thread& thread);

        std::uint16_t GetThreadCount() const { return m_threadCount.load(); }
        const Thread& GetPooledThread(ThreadIndex index) const { return m_threads.at(index); }

    private:
        bool TryCountThread();
        static bool RefuseThread(Thread*& thread);
        Thread& ClaimFreeThread();
        bool HasLeftInitialized(const Thread& thread, ThreadID id);

        std::shared_mutex m_mutex;
        std::atomic<std::uint16_t> m_threadCount{1};
        ThreadID m_nextThreadId = 2;
        std::array<Thread, s_maxThreadCount - 1> m_threads;
    };
}
