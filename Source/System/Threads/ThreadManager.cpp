#include "System/Threads/ThreadManager.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"

#include <mutex>
#include <thread>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Threads
{
    ThreadManager::ThreadManager() = default;

    ThreadManager::~ThreadManager()
    {
        // Finishing workers give their count back; anything still claimed or running is a bug.
        while (m_threadCount.load() > 1)
        {
            for (const Thread& thread : m_threads)
            {
                switch (thread.GetStatus())
                {
                case Thread::Status::Initialized:
                case Thread::Status::Started:
                case Thread::Status::Reserved:
                    ORVIA_ASSERT(false, "Thread is not finished.");
                    break;
                case Thread::Status::Free:
                case Thread::Status::Main:
                case Thread::Status::Finished:
                case Thread::Status::Failed:
                    break;
                default:
                    ORVIA_ASSERT(false, "Implementation of case directive is missing.");
                    break;
                }
            }
            std::this_thread::yield();
        }
        // The records are destroyed from the last slot to the first, each joining its thread.
    }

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
        ORVIA_ASSERT(GetMainThread() == &Thread::GetCurrent(), "Initialization must be executes on the main thread.");
        return true;
    }

    // Raises the count of threads in use unless it is at the limit.
    bool ThreadManager::TryCountThread()
    {
        std::uint16_t count = m_threadCount.load();
        while (count != s_maxThreadCount)
        {
            if (m_threadCount.compare_exchange_weak(count, static_cast<std::uint16_t>(count + 1)))
            {
                return true;
            }
        }
        return false;
    }

    bool ThreadManager::RefuseThread(Thread*& thread)
    {
        ORVIA_LOG(System, Warning, "Failed to create thread. Maximum thread count reached.");
        thread = nullptr;
        return false;
    }

    // The lowest Free record, initialised with the next id; called under the lock.
    Thread& ThreadManager::ClaimFreeThread()
    {
        for (std::size_t slot = 0; slot < m_threads.size(); ++slot)
        {
            Thread& thread = m_threads[slot];
            if (thread.GetStatus() != Thread::Status::Free)
            {
                continue;
            }
            try
            {
                thread.Initialize(static_cast<ThreadIndex>(slot), m_nextThreadId++);
            }
            catch (const Error::Exception& exception)
            {
                exception.SetHandled();
                break;
            }
            return thread;
        }
        ORVIA_THROW(Error::ThreadManagementError, "Fatal inconsistency in thread management.");
    }

    bool ThreadManager::TryCreateThread(std::unique_ptr<ThreadEntryPointCallback>&& callback, Thread*& thread)
    {
        // A full pool is refused with one read, before the lock.
        if (m_threadCount.load() == s_maxThreadCount)
        {
            return RefuseThread(thread);
        }
        Thread* claimed = nullptr;
        {
            std::unique_lock lock(m_mutex);
            if (!TryCountThread())
            {
                return RefuseThread(thread);
            }
            claimed = &ClaimFreeThread();
            ORVIA_ASSERT(claimed->IsInitialized(), "Thread must be initialized by now.");
        }
        const ThreadID id = claimed->GetId();
        claimed->Start(std::move(callback), [this](Thread& finished) { OnThreadFinished(finished); });
        ORVIA_ASSERT(HasLeftInitialized(*claimed, id), "Thread shall be started now.");
        thread = claimed;
        return true;
    }

    // Started, or any later state: work that ends at once may already have finished, and even
    // handed the record back (Free) or seen it claimed again (another id).
    bool ThreadManager::HasLeftInitialized(const Thread& thread, ThreadID id)
    {
        std::shared_lock lock(m_mutex);
        return thread.GetStatus() != Thread::Status::Initialized || thread.GetId() != id;
    }

    void ThreadManager::OnThreadFinished(Thread& thread)
    {
        {
            std::unique_lock lock(m_mutex);
            thread.Reset();
        }
        m_threadCount.fetch_sub(1);
    }
}
