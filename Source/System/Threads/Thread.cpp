#include "System/Threads/Thread.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"

#include <exception>
#include <mutex>
#include <system_error>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Threads
{
    thread_local Thread* Thread::s_currentThread = nullptr;

    Thread::~Thread()
    {
        // The thread may still be finishing its last steps with the callback and the function.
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
        if (GetStatus() != Status::Free)
        {
            ORVIA_THROW(Error::ThreadInitializationError, "State of the thread doesn't allow initialize.");
        }
        m_index = index;
        m_id = id;
        SetStatus(Status::Initialized);
        return true;
    }

    void Thread::Start(std::unique_ptr<ThreadEntryPointCallback>&& callback, std::function<void(Thread&)>&& onFinished)
    {
        if (GetStatus() != Status::Initialized)
        {
            ORVIA_THROW(Error::ThreadExecutionError, "State of the thread doesn't allow start.");
        }
        ORVIA_ASSERT(callback != nullptr, "Parameter 'callback' shall never be null.");
        ORVIA_ASSERT(static_cast<bool>(onFinished), "Parameter 'onFinished' shall never be empty.");
        // The earlier thread may still be returning from its on-finished function: wait for it
        // before that function and the callback are replaced.
        if (m_systemThread.joinable())
        {
            m_systemThread.join();
        }
        m_callback = std::move(callback);
        m_onFinished = std::move(onFinished);
        // Started goes first, so that a thread whose work ends at once keeps its later states.
        SetStatus(Status::Started);
        try
        {
            const std::lock_guard launching(m_launchMutex);
            m_systemThread = std::thread(&Thread::EntryPoint, this);
        }
        catch (...)
        {
            SetStatus(Status::Initialized);
            throw;
        }
    }

    void Thread::Reset()
    {
        if (GetStatus() != Status::Finished)
        {
            ORVIA_THROW(Error::ThreadExecutionError, "State of the thread doesn't allow reset.");
        }
        ORVIA_ASSERT(s_currentThread == this, "Shall only be called from the owning thread!");
        m_id = 0;
        s_currentThread = nullptr;
        m_index = NoThreadIndex;
        SetStatus(Status::Free);
    }

    void Thread::RunWork()
    {
        ThreadEntryPointCallback& callback = ORVIA_DEREFERENCE(m_callback.get());
        ORVIA_ASSERT(callback.m_thread == nullptr, "Thread shall be set once only.");
        callback.m_thread = this;
        try
        {
            callback.Run();
        }
        catch (const std::exception& exception)
        {
            SetStatus(Status::Failed);
            Error::ErrorHandler::s_instance.OnException(exception, true);
        }
        catch (const Error::Exception& exception)
        {
            SetStatus(Status::Failed);
            exception.SetHandled();
        }
    }

    void Thread::EntryPoint(void* data)
    {
        ORVIA_ASSERT(data != nullptr, "Parameter 'data' shall never be null.");
        auto& thread = *static_cast<Thread*>(data);
        const Error::ThreadSignalStack signalStack;
        s_currentThread = &thread;
        ORVIA_LOG(System, Debug, "Thread started.");
        thread.RunWork();
        if (thread.GetStatus() == Status::Failed)
        {
            ORVIA_LOG(System, Error, "Thread finished with error.");
        }
        else
        {
            ORVIA_LOG(System, Debug, "Thread finished operation succesfully.");
        }
        thread.SetStatus(Status::Finished);
        {
            // Once the on-finished function has handed the record back, the next `Start` joins
            // this thread through the handle: wait until the launching `Start` has stored it.
            const std::lock_guard launched(thread.m_launchMutex);
        }
        thread.m_onFinished(thread);
    }
}
