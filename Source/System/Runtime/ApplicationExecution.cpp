// Execution of the registered systems on threads of their own.
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Runtime/ISystem.hpp"
#include "System/Runtime/SystemExecutionParameters.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <vector>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Runtime
{
    void Application::Run(GUID mainThreadSystem)
    {
        SystemExecutionConfig config;
        config.m_mainThread.m_systemGUID = mainThreadSystem;
        ExecuteSystems(config);
        // The main-thread system's work must not have unbound the calling thread's record.
        Threads::Thread::GetCurrent();
    }

    void Application::Shutdown()
    {
        Application& application = GetInstance();
        ISystem& system = ORVIA_DEREFERENCE(application.m_mainThreadSystem);
        SystemEvent event{ShutdownRequestTypeID};
        system.ProcessEvent(application, event);
    }

    void Application::ExecuteSystems(const SystemExecutionConfig& config)
    {
        const SystemExecutionConfig& systemExecutionConfig = config;
        ORVIA_ASSERT(&Threads::Thread::GetCurrent() == m_mainThread, "Must be executed on main thread.");

        std::vector<SystemExecutionParameters> systemExecutionParametersBySystemIndex;
        systemExecutionParametersBySystemIndex.reserve(m_systems.size());
        for (SystemEntry& entry : m_systems)
        {
            SystemExecutionParameters& systemExecutionParameters = systemExecutionParametersBySystemIndex.emplace_back();
            ORVIA_DEREFERENCE(entry.m_system.get()).GetExecutionParameters(systemExecutionParameters);
            ORVIA_ASSERT(systemExecutionParameters.m_executionType == SystemExecutionParameters::ThreadModel::DedicatedThread,
                         "System must run in dedicated thread.");
        }
        const std::size_t requiredThreadCount = systemExecutionParametersBySystemIndex.size();
        ORVIA_ASSERT(systemExecutionParametersBySystemIndex.size() >= 1, "There must be at least one main thread system.");
        Threads::ThreadManager& threadingSystem = ORVIA_DEREFERENCE(m_threadingSystem.get());
        ORVIA_ASSERT(requiredThreadCount <= m_threadingSystem->s_maxThreadCount, "Required thread count is too high.");

        bool mainThreadPending = systemExecutionConfig.m_mainThread.m_systemGUID != GUID::Empty();
        for (std::size_t index = 0; index < m_systems.size(); ++index)
        {
            SystemEntry& entry = m_systems[index];
            SystemExecutionParameters& parameters = systemExecutionParametersBySystemIndex[index];
            if (mainThreadPending && entry.m_system->GetSystemGUID() == systemExecutionConfig.m_mainThread.m_systemGUID)
            {
                m_mainThreadCallback = std::move(parameters.m_entryPointCallback);
                m_mainThreadSystem = entry.m_system.get();
                mainThreadPending = false;
                continue;
            }
            // A system that gets no thread simply does not run.
            threadingSystem.TryCreateThread(std::move(parameters.m_entryPointCallback), entry.m_thread);
        }
        systemExecutionParametersBySystemIndex.clear();

        // A callback held from an earlier call counts as well.
        if (!m_mainThreadCallback)
        {
            ORVIA_ASSERT(systemExecutionConfig.m_mainThread.m_systemGUID == GUID::Empty(), "Must be empty.");
            return;
        }
        ORVIA_ASSERT(systemExecutionConfig.m_mainThread.m_systemGUID != GUID::Empty(), "Must be non-empty.");
        Threads::ThreadEntryPointCallback& callback = ORVIA_DEREFERENCE(m_mainThreadCallback.get());
        ORVIA_ASSERT(callback.m_thread == nullptr, "Thread shall be set once only.");
        callback.m_thread = &Threads::Thread::GetCurrent();
        callback.Run();
    }
}
