#include "System/Threads/Thread.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Threads
{
    thread_local Thread* Thread::s_currentThread = nullptr;

    Thread::~Thread()
    {
        if (m_systemThread.joinable())
        {
            m_systemThread.join();
        }
    }

    Thread& Thread::GetCurrent()
    {
        return ORVIA_DEREFERENCE(s_currentThread);
    }

    bool Thread::Initialize(ThreadIndex index, ThreadID id)
    {
        m_index = index;
        m_id = id;
        m_status.store(Status::Initialized, std::memory_order_release);
        return true;
    }

    void Thread::Start(std::unique_ptr<ThreadEntryPointCallback> callback, std::function<void(Thread&)> onFinished)
    {
        m_callback = std::move(callback);
        m_onFinished = std::move(onFinished);
        m_status.store(Status::Started, std::memory_order_release);
        if (m_systemThread.joinable())
        {
            m_systemThread.join();
        }
        m_systemThread = std::thread(&Thread::EntryPoint, this);
    }

    void Thread::Reset()
    {
        m_index = 0xFFFF;
        m_id = 0;
        s_currentThread = nullptr;
        m_status.store(Status::Free, std::memory_order_release);
    }

    void Thread::EntryPoint(void* data)
    {
        auto& thread = *static_cast<Thread*>(data);
        s_currentThread = &thread;
        if (thread.m_callback)
        {
            thread.m_callback->m_thread = &thread;
            thread.m_callback->Run();
        }
        thread.m_status.store(Status::Finished, std::memory_order_release);
        if (thread.m_onFinished)
        {
            thread.m_onFinished(thread);
        }
    }
}
