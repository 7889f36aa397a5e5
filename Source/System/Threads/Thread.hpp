#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Orvia::System::Threads
{
    // Slot of a record in the thread manager's pool; 0xFFFF means none.
    using ThreadIndex = std::uint16_t;
    // 0 means none, 1 is the main thread, workers count up from 2.
    using ThreadID = std::uint32_t;

    inline constexpr ThreadIndex NoThreadIndex = 0xFFFF;

    class Thread;

    // The work one thread runs. Destroyed through this type, so the whole derived object goes.
    class ThreadEntryPointCallback
    {
    public:
        virtual ~ThreadEntryPointCallback() = default;
        virtual void Run() = 0;

        // The record that runs the work; set once, by whoever runs it.
        Thread* m_thread = nullptr;
    };

    // One thread's record: a small state machine, its identity and the work it runs.
    class Thread
    {
    public:
        enum class Status : std::uint64_t
        {
            Free = 0,
            Main = 1,
            Initialized = 2,
            Started = 3,
            // Nothing sets it; it counts as not finished.
            Reserved = 4,
            Finished = 5,
            Failed = 6,
        };

        Thread() = default;
        ~Thread();
        Thread(const Thread&) = delete;
        Thread& operator=(const Thread&) = delete;

        // The calling thread's record; asserts when the thread has none.
        static Thread& GetCurrent();

        // Claims a Free record; throws when it is not Free.
        bool Initialize(ThreadIndex index, ThreadID id);
        // Takes over the work and the on-finished function and launches the system thread.
        // Throws, taking over nothing, when the record is not Initialized.
        void Start(std::unique_ptr<ThreadEntryPointCallback>&& callback, std::function<void(Thread&)>&& onFinished);
        // Returns a Finished record to Free; only on the record's own thread.
        void Reset();
        bool IsInitialized() const { return GetStatus() == Status::Initialized; }
        bool IsStarted() const { return GetStatus() == Status::Started; }
        static void EntryPoint(void* data);

        ThreadIndex GetIndex() const { return m_index; }
        ThreadID GetId() const { return m_id; }
        Status GetStatus() const { return m_status.load(std::memory_order_acquire); }

        static thread_local Thread* s_currentThread;

    protected:
        Thread(ThreadIndex index, ThreadID id, Status status) : m_index(index), m_id(id), m_status(status) {}

    private:
        void SetStatus(Status status) { m_status.store(status, std::memory_order_release); }
        void RunWork();

        std::thread m_systemThread;
        std::unique_ptr<ThreadEntryPointCallback> m_callback;
        std::function<void(Thread&)> m_onFinished;
        ThreadIndex m_index = NoThreadIndex;
        ThreadID m_id = 0;
        std::atomic<Status> m_status{Status::Free};
        // Held by `Start` while it launches the thread and stores its handle; the new thread takes
        // it before handing the record back, so that a record claimed again at once never sees the
        // handle of its previous run half-written.
        std::mutex m_launchMutex;
    };
}
