#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace Orvia::System::Threads
{
    using ThreadIndex = std::uint16_t;
    using ThreadID = std::uint32_t;

    class Thread;

    // The work one thread runs.
    class ThreadEntryPointCallback
    {
    public:
        virtual ~ThreadEntryPointCallback() = default;
        virtual void Run() = 0;

        Thread* m_thread = nullptr;
    };

    // One thread's record: state, identity, and the work it runs.
    class Thread
    {
    public:
        enum class Status : std::uint64_t
        {
            Free = 0,
            Main = 1,
            Initialized = 2,
            Started = 3,
            Finished = 5,
            Failed = 6,
        };

        Thread() = default;
        virtual ~Thread();
        Thread(const Thread&) = delete;
        Thread& operator=(const Thread&) = delete;

        // The calling thread's record; asserts when the thread has none.
        static Thread& GetCurrent();

        bool Initialize(ThreadIndex index, ThreadID id);
        void Start(std::unique_ptr<ThreadEntryPointCallback> callback, std::function<void(Thread&)> onFinished);
        void Reset();
        bool IsInitialized() const { return m_status.load(std::memory_order_acquire) == Status::Initialized; }
        bool IsStarted() const { return m_status.load(std::memory_order_acquire) == Status::Started; }
        static void EntryPoint(void* data);

        ThreadIndex GetIndex() const { return m_index; }
        ThreadID GetId() const { return m_id; }
        Status GetStatus() const { return m_status.load(std::memory_order_acquire); }

        static thread_local Thread* s_currentThread;

    protected:
        Thread(ThreadIndex index, ThreadID id, Status status) : m_index(index), m_id(id), m_status(status) {}

        std::thread m_systemThread;
        std::unique_ptr<ThreadEntryPointCallback> m_callback;
        std::function<void(Thread&)> m_onFinished;
        ThreadIndex m_index = 0xFFFF;
        ThreadID m_id = 0;
        std::atomic<Status> m_status{Status::Free};
    };
}
