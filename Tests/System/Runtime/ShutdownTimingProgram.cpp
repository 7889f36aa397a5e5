// Shuts the registered systems down at awkward moments; prints one line per finished scenario.
// A failed assertion ends the program, and a wait that never ends keeps it running: the test
// that starts it gives it a time limit.
#include "Support/SystemLoop.hpp"
#include "Support/TestApplication.hpp"
#include "System/Runtime/System.hpp"
#include "System/Threads/Sleep.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    using namespace Orvia::System;
    using Runtime::Application;
    using State = Runtime::ISystem::State;

    // A system that runs its update loop on a pooled thread, or the work it is given instead.
    class LoopingSystem
        : public Runtime::System<LoopingSystem, "LoopingSystem", GUID{}, Runtime::EmptyConfig, 0x5555>
    {
    public:
        explicit LoopingSystem(bool initialized)
        {
            if (initialized)
            {
                ExchangeSystemState(State::Initialized);
            }
        }

        bool Initialize(const Runtime::IConfig*) override { return true; }
        void GetExecutionParameters(Runtime::SystemExecutionParameters& parameters) override
        {
            parameters.m_executionType = Runtime::SystemExecutionParameters::ThreadModel::DedicatedThread;
            parameters.m_entryPointCallback = m_makeWork ? m_makeWork(*this) : std::make_unique<Orvia::Tests::LoopWork>(*this);
        }
        // Shutting down waits in steps of 100 ms: the loop leaves the processor to the others
        // meanwhile.
        void Update() override { Thread::Sleep(1.0); }
        void OnShutdown() override {}

        std::function<std::unique_ptr<Threads::ThreadEntryPointCallback>(LoopingSystem&)> m_makeWork;
    };

    // Work that enters the system's loop and leaves its thread without running it.
    class EnterOnlyWork : public Threads::ThreadEntryPointCallback
    {
    public:
        explicit EnterOnlyWork(LoopingSystem& system) : m_system(system) {}
        void Run() override
        {
            m_system.SetThread(*m_thread);
            m_system.PreUpdateLoop();
        }

    private:
        LoopingSystem& m_system;
    };

    // Work that runs on its own, never entering the loop: it returns once its system's state
    // has changed.
    class StateWaitingWork : public Threads::ThreadEntryPointCallback
    {
    public:
        explicit StateWaitingWork(LoopingSystem& system) : m_system(system) {}
        void Run() override
        {
            while (m_system.GetSystemState() == State::Initialized)
            {
                Thread::Sleep(1.0);
            }
        }

    private:
        LoopingSystem& m_system;
    };

    Orvia::Tests::TestApplication s_application;

    LoopingSystem& Register(bool initialized = true)
    {
        auto system = std::make_unique<LoopingSystem>(initialized);
        LoopingSystem& registered = *system;
        s_application.m_systems.push_back(Runtime::SystemEntry{nullptr, nullptr, std::move(system), nullptr, nullptr});
        return registered;
    }

    bool AllComplete()
    {
        for (const Runtime::SystemEntry& entry : s_application.m_systems)
        {
            if (entry.m_system->GetSystemState() != State::Shutdown_Complete)
            {
                std::printf("a system ended in state %u\n", static_cast<unsigned>(entry.m_system->GetSystemState()));
                return false;
            }
        }
        return true;
    }

    // The systems are released once their threads have handed their records back.
    void Clear()
    {
        while (s_application.m_threadingSystem->GetThreadCount() != 1)
        {
            Thread::Sleep(1.0);
        }
        s_application.m_systems.clear();
    }

    // Shutting down right after the threads are handed out, before their loops have started.
    bool RightAfterExecution()
    {
        for (int round = 0; round < 20; ++round)
        {
            for (int count = 0; count < 3; ++count)
            {
                Register();
            }
            s_application.ExecuteSystems({});
            s_application.ShutdownSystems();
            if (!AllComplete())
            {
                return false;
            }
            Clear();
        }
        return true;
    }

    // A system registered but never initialised cannot reach its loop.
    bool WithAnUninitialisedSystem()
    {
        Register();
        s_application.ExecuteSystems({});
        const LoopingSystem& uninitialised = Register(false);
        s_application.ShutdownSystems();
        const bool ended = s_application.m_systems.front().m_system->GetSystemState() == State::Shutdown_Complete &&
                           uninitialised.GetSystemState() == State::Undefined;
        Clear();
        return ended;
    }

    // A system whose thread has ended without its loop cannot reach it any more.
    bool WithAThreadThatLeftItsLoop()
    {
        LoopingSystem& system = Register();
        system.m_makeWork = [](LoopingSystem& self) { return std::make_unique<EnterOnlyWork>(self); };
        s_application.ExecuteSystems({});
        while (s_application.m_threadingSystem->GetThreadCount() != 1)
        {
            Thread::Sleep(1.0);
        }
        s_application.ShutdownSystems();
        Clear();
        return true;
    }

    // A system whose work waits for its state to change is ended within a second.
    bool WithWorkThatWaitsForItsState()
    {
        LoopingSystem& system = Register();
        system.m_makeWork = [](LoopingSystem& self) { return std::make_unique<StateWaitingWork>(self); };
        s_application.ExecuteSystems({});
        const auto start = std::chrono::steady_clock::now();
        s_application.ShutdownSystems();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const bool complete = AllComplete();
        Clear();
        if (took >= std::chrono::seconds(1))
        {
            std::printf("shutting down took %lld ms\n", static_cast<long long>(took.count()));
            return false;
        }
        return complete;
    }
}

int main(int argc, char** argv)
{
    Threads::ThreadManager::BindMainThreadToCurrentThread();
    s_application.m_threadingSystem = Runtime::SystemHandle<Threads::ThreadManager>(
        new Threads::ThreadManager(), [](Threads::ThreadManager* system) { Application::Destruct(system); });
    s_application.m_mainThread = Threads::ThreadManager::GetMainThread();

    const struct
    {
        const char* name;
        bool (*run)();
    } scenarios[] = {
        {"right-after-execution", RightAfterExecution},
        {"uninitialised-system", WithAnUninitialisedSystem},
        {"thread-left-its-loop", WithAThreadThatLeftItsLoop},
        {"work-waits-for-its-state", WithWorkThatWaitsForItsState},
    };
    for (const auto& scenario : scenarios)
    {
        if (argc > 1 && std::strcmp(argv[1], scenario.name) != 0)
        {
            continue;
        }
        const bool passed = scenario.run();
        std::printf("%s %s\n", scenario.name, passed ? "ended" : "failed");
        std::fflush(stdout);
    }
    return 0;
}
