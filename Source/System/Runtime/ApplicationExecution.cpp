// Execution of the registered systems on threads of their own.
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Runtime/ISystem.hpp"
#include "System/Runtime/SystemExecutionParameters.hpp"
#include "System/Threads/Sleep.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Runtime
{
    namespace
    {
        // How long shutting down lets a system's work enter its loop, from the moment the work
        // began: far longer than a thread takes for it, well under what a user waits for.
        constexpr std::chrono::milliseconds s_loopStartLimit{500};

        // A system's work on a pooled thread, which tells when it began and when it returned:
        // from then on the system cannot reach its loop, and shutting down must not wait for it.
        class TrackedWork : public Threads::ThreadEntryPointCallback
        {
        public:
            explicit TrackedWork(std::unique_ptr<Threads::ThreadEntryPointCallback> work)
                : m_work(std::move(work)), m_progress(std::make_shared<PooledWorkProgress>())
            {
            }

            void Run() override
            {
                const EndedOnReturn ended{m_progress->m_ended};
                m_progress->m_started.store(std::chrono::steady_clock::now().time_since_epoch().count());
                ORVIA_ASSERT(m_work->m_thread == nullptr, "Thread shall be set once only.");
                m_work->m_thread = m_thread;
                m_work->Run();
            }

            const std::shared_ptr<PooledWorkProgress>& GetProgress() const { return m_progress; }

        private:
            // Also when the work throws.
            struct EndedOnReturn
            {
                std::atomic<bool>& ended;
                ~EndedOnReturn() { ended.store(true); }
            };

            std::unique_ptr<Threads::ThreadEntryPointCallback> m_work;
            std::shared_ptr<PooledWorkProgress> m_progress;
        };

        void WaitUntil(const std::function<bool()>& condition, double pollMilliseconds)
        {
            while (!condition())
            {
                Thread::Sleep(pollMilliseconds);
            }
        }

        void StartOnPooledThread(Threads::ThreadManager& threadingSystem, SystemEntry& entry,
                                 std::unique_ptr<Threads::ThreadEntryPointCallback>&& work)
        {
            entry.m_work.reset();
            if (!work)
            {
                // Missing work meets the thread's own check.
                threadingSystem.TryCreateThread(std::move(work), entry.m_thread);
                return;
            }
            auto tracked = std::make_unique<TrackedWork>(std::move(work));
            std::shared_ptr<PooledWorkProgress> progress = tracked->GetProgress();
            if (threadingSystem.TryCreateThread(std::move(tracked), entry.m_thread))
            {
                entry.m_work = std::move(progress);
            }
        }
    }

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
            StartOnPooledThread(threadingSystem, entry, std::move(parameters.m_entryPointCallback));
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

    void Application::ShutdownSystems()
    {
        if (m_mainThread != nullptr)
        {
            ORVIA_ASSERT(m_mainThread == nullptr || m_mainThread == &Threads::Thread::GetCurrent(),
                         "Must be called from main thread.");
        }
        for (auto entry = m_systems.rbegin(); entry != m_systems.rend(); ++entry)
        {
            if (!entry->m_system || entry->m_system.get() == m_mainThreadSystem)
            {
                continue;
            }
            ShutdownSystem(*entry);
        }
        if (m_mainThreadSystem != nullptr)
        {
            m_mainThreadSystem->OnShutdown();
        }
        ORVIA_LOG(System, Verbose, "Successful shutdown. See you soon!");
        if (m_logSystem)
        {
            m_logSystem->CloseLogFile();
            m_logSystem->OnShutdown();
        }
    }

    // Waits only for a system that can still reach its loop: one never initialised cannot, nor
    // one whose pooled thread has returned from its work.
    void Application::ShutdownSystem(SystemEntry& entry)
    {
        ISystem& system = *entry.m_system;
        if (system.GetSystemState() == ISystem::State::Undefined)
        {
            return;
        }
        const std::shared_ptr<PooledWorkProgress> work = entry.m_work;
        const auto cannotLoop = [&work] { return work != nullptr && work->m_ended.load(); };
        // A request ends an Initialized system at once; one whose thread is about to enter its
        // loop would then find it ended under it. Its loop starts first, within moments of its
        // work starting; work that runs on its own and waits for the state to change never
        // leaves Initialized, and gets the request once its work has run that long.
        if (work != nullptr)
        {
            using Clock = std::chrono::steady_clock;
            const auto beyondLoopStart = [&work] {
                const Clock::rep started = work->m_started.load();
                return started != 0 && Clock::now() - Clock::time_point(Clock::duration(started)) >= s_loopStartLimit;
            };
            WaitUntil(
                [&] {
                    return system.GetSystemState() != ISystem::State::Initialized || cannotLoop() || beyondLoopStart();
                },
                1.0);
        }
        SystemEvent event{ShutdownRequestTypeID};
        system.ProcessEvent(*this, event);
        WaitUntil([&] { return system.GetSystemState() == ISystem::State::Shutdown_Complete || cannotLoop(); }, 100.0);
    }
}
