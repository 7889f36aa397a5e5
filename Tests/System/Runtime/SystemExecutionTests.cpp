/*
 * Tests how the application hands systems their threads and shuts them down: which system runs on
 * the calling thread for a chosen GUID, how pooled threads are numbered and counted, which broken
 * setups end the process with an assertion, and that a failing declaration starts nothing. The
 * fixture gives each test its own thread manager and main-thread record. DedicatedSystem reports
 * what its loop did through atomic counters, and ActionWork stands in for the loop when a test
 * needs other work. Shutdown timing runs in a separate program for each scenario, started through
 * RunChild with a time limit.
 */
#include "Support/BuildTree.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/SystemLoop.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Runtime/System.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
    using namespace Orvia::System;
    using Orvia::Tests::LiteralPattern;
    using Orvia::Tests::LoopWork;
    using Orvia::Tests::WaitFor;
    using Runtime::Application;
    using Runtime::ISystem;
    using State = ISystem::State;

    // A system that asks for a thread of its own; each carries the GUID it is given.
    class DedicatedSystem
        : public Runtime::System<DedicatedSystem, "DedicatedSystem", GUID{}, Runtime::EmptyConfig, 0x2222>
    {
    public:
        explicit DedicatedSystem(GUID guid) : m_guid(guid) { ExchangeSystemState(State::Initialized); }

        GUID GetSystemGUID() const override { return m_guid; }
        bool Initialize(const Runtime::IConfig*) override { return true; }
        void GetExecutionParameters(Runtime::SystemExecutionParameters& parameters) override
        {
            // Every DedicatedSystem asks for a dedicated thread; ExecuteSystems rejects a system
            // that doesn't, as the UndeclaredSystem case below shows.
            parameters.m_executionType = Runtime::SystemExecutionParameters::ThreadModel::DedicatedThread;
            // A test that sets m_makeWork replaces LoopWork with its own work, so Update and
            // m_onUpdate run only if that work calls them; otherwise LoopWork drives Update on
            // whichever thread gets the work.
            parameters.m_entryPointCallback = m_makeWork ? m_makeWork() : std::make_unique<LoopWork>(*this);
        }
        void Update() override
        {
            // Stored on every pass so a test can tell the calling thread from a pooled one; it is
            // atomic because the test thread reads it while the loop writes it.
            m_updateThread = std::this_thread::get_id();
            ++m_updates;
            // The hook runs inside the loop, so the main-thread system can call
            // Application::Shutdown from its own Update once the other systems have started.
            if (m_onUpdate)
            {
                m_onUpdate();
            }
            // The short pause between passes yields the processor, so sixteen busy loops leave
            // time for the test thread that polls their counters.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        void OnShutdown() override { ++m_shutdowns; }

        GUID m_guid;
        // The work the system declares; its update loop when empty.
        std::function<std::unique_ptr<Threads::ThreadEntryPointCallback>()> m_makeWork;
        std::function<void()> m_onUpdate;
        std::atomic<std::thread::id> m_updateThread{};
        std::atomic<int> m_updates{0};
        std::atomic<int> m_shutdowns{0};
    };

    // A system that leaves its execution parameters unchanged, like the framework's own.
    class UndeclaredSystem
        : public Runtime::System<UndeclaredSystem, "UndeclaredSystem", GUID{1, 1}, Runtime::EmptyConfig, 0x3333>
    {
    public:
        bool Initialize(const Runtime::IConfig*) override { return true; }
        void GetExecutionParameters(Runtime::SystemExecutionParameters&) override {}
    };

    // Work that runs the given action and tells when it is destroyed.
    class ActionWork : public Threads::ThreadEntryPointCallback
    {
    public:
        // destroyed is optional; FailingDeclarationStartsNothing passes a counter to show that
        // work declared before a failure gets freed.
        ActionWork(std::function<void()> action, std::atomic<int>* destroyed = nullptr)
            : m_action(std::move(action)), m_destroyed(destroyed)
        {
        }
        ~ActionWork() override
        {
            // Counts each destruction, so a test can see how many works were freed without holding
            // them itself.
            if (m_destroyed != nullptr)
            {
                ++*m_destroyed;
            }
        }
        void Run() override { m_action(); }

    private:
        std::function<void()> m_action;
        // Not owned: the counter must outlive every work that points at it.
        std::atomic<int>* m_destroyed;
    };

    // A system whose declaration of how it runs fails.
    class FailingDeclarationSystem
        : public Runtime::System<FailingDeclarationSystem, "FailingDeclarationSystem", GUID{2, 2}, Runtime::EmptyConfig,
                                 0x4444>
    {
    public:
        bool Initialize(const Runtime::IConfig*) override { return true; }
        void GetExecutionParameters(Runtime::SystemExecutionParameters&) override
        {
            // Thrown from inside ExecuteSystems; the test expects it to come out of that call
            // still as std::runtime_error.
            throw std::runtime_error("no parameters");
        }
    };

    // Adds the number to the first half, so different numbers give different GUIDs and equal
    // numbers give equal ones; two systems can therefore share a GUID, as in Register({1, 2, 2}).
    constexpr GUID GuidOf(int number)
    {
        return GUID{0xABCD000000004000ULL + static_cast<std::uint64_t>(number), 0x8000000000000000ULL};
    }

    class SystemExecutionTest : public Orvia::Tests::FrameworkTest
    {
    protected:
        SystemExecutionTest()
        {
            // Each test gets a fresh thread manager, destroyed through Application::Destruct when
            // the handle goes. Its thread count is 1 when no pooled thread is in use, and the
            // tests check for that.
            m_application.m_threadingSystem = Runtime::SystemHandle<Threads::ThreadManager>(
                new Threads::ThreadManager(), [](Threads::ThreadManager* system) { Application::Destruct(system); });
            // Run and ExecuteSystems check the calling thread against this record; the
            // off-main-thread case swaps the current thread to trigger that check.
            m_application.m_mainThread = Threads::ThreadManager::GetMainThread();
        }

        // Registers systems with the GUIDs of `numbers`.
        std::vector<DedicatedSystem*> Register(std::initializer_list<int> numbers)
        {
            std::vector<DedicatedSystem*> systems;
            for (const int number : numbers)
            {
                // The entry takes ownership, but the system itself lives on the heap, so the raw
                // pointer returned stays valid when later push_backs grow the vector.
                auto system = std::make_unique<DedicatedSystem>(GuidOf(number));
                systems.push_back(system.get());
                m_application.m_systems.push_back(Runtime::SystemEntry{nullptr, nullptr, std::move(system), nullptr, nullptr});
            }
            return systems;
        }

        std::vector<DedicatedSystem*> RegisterCount(int count)
        {
            std::vector<DedicatedSystem*> systems;
            for (int number = 1; number <= count; ++number)
            {
                // Uses the numbers 1 to count, so every system gets its own GUID; for example
                // RegisterCount(3) gives GuidOf(1), GuidOf(2) and GuidOf(3).
                systems.push_back(Register({number}).front());
            }
            return systems;
        }

        // A system counts as executing once Update has run at least once; an empty list counts as
        // all executing.
        static bool AllExecuting(const std::vector<DedicatedSystem*>& systems)
        {
            for (const DedicatedSystem* system : systems)
            {
                if (system->m_updates == 0)
                {
                    return false;
                }
            }
            return true;
        }
    };

    TEST_F(SystemExecutionTest, EmptyGUIDRunsEverySystemOnAPooledThread)
    {
        const auto systems = Register({1, 2, 3});
        // An empty GUID chooses no main-thread system, so every system goes to a pooled thread and
        // the call returns while their loops run.
        m_application.ExecuteSystems({});
        EXPECT_EQ(m_application.m_mainThreadSystem, nullptr);
        // The loops start asynchronously, so the counters are polled until every system has
        // updated.
        ASSERT_TRUE(WaitFor([&] { return AllExecuting(systems); }));
        for (std::size_t i = 0; i < systems.size(); ++i)
        {
            ASSERT_NE(m_application.m_systems[i].m_thread, nullptr);
            // Pooled threads are numbered from 2 in registration order: the first system gets 2
            // and the third gets 4.
            EXPECT_EQ(m_application.m_systems[i].m_thread->GetId(), static_cast<Threads::ThreadID>(i + 2));
            EXPECT_NE(systems[i]->m_updateThread.load(), std::this_thread::get_id());
        }

        // Shutdown must end every loop and call OnShutdown exactly once for each pooled system.
        m_application.ShutdownSystems();
        for (const DedicatedSystem* system : systems)
        {
            EXPECT_EQ(system->GetSystemState(), State::Shutdown_Complete);
            EXPECT_EQ(system->m_shutdowns, 1);
        }
    }

    // The first system with the chosen GUID runs on the calling thread; Run returns once its
    // loop has been asked to leave. The second one with that GUID gets a pooled thread.
    TEST_F(SystemExecutionTest, ChosenSystemRunsOnTheMainThread)
    {
        // Two systems share GuidOf(2); only the first of them, systems[1], becomes the main-thread
        // system.
        const auto systems = Register({1, 2, 2});
        systems[1]->m_onUpdate = [&] {
            if (AllExecuting(systems))
            {
                // Called from the main-thread system's own Update once all three have updated; it
                // makes Run return while systems[2] keeps running.
                Application::Shutdown();
            }
        };
        m_application.Run(GuidOf(2));

        EXPECT_EQ(m_application.m_mainThreadSystem, systems[1]);
        EXPECT_EQ(systems[1]->m_updateThread.load(), std::this_thread::get_id());
        EXPECT_EQ(systems[1]->GetSystemState(), State::Shutdown_Complete);
        EXPECT_EQ(m_application.m_systems[1].m_thread, nullptr);
        EXPECT_NE(m_application.m_systems[2].m_thread, nullptr);
        EXPECT_NE(systems[2]->m_updateThread.load(), std::this_thread::get_id());
        // Only the main-thread system ended when Run returned; the pooled system stays in
        // Execution until ShutdownSystems.
        EXPECT_EQ(systems[2]->GetSystemState(), State::Execution);

        m_application.ShutdownSystems();
        for (const DedicatedSystem* system : systems)
        {
            EXPECT_EQ(system->GetSystemState(), State::Shutdown_Complete);
        }
        // The main-thread system's loop ended it once; the shutdown of the systems once more.
        EXPECT_EQ(systems[1]->m_shutdowns, 2);
    }

    TEST_F(SystemExecutionTest, SixteenSystemsFillEveryThread)
    {
        const auto systems = RegisterCount(16);
        systems[0]->m_onUpdate = [&] {
            if (AllExecuting(systems))
            {
                Application::Shutdown();
            }
        };
        m_application.Run(GuidOf(1));
        // The count includes the main thread's record, which is why it reads 1 when idle; fifteen
        // pooled threads plus that record make 16.
        EXPECT_EQ(m_application.m_threadingSystem->GetThreadCount(), 16);
        m_application.ShutdownSystems();
        // Threads may hand their records back after ShutdownSystems returns, so the count is
        // polled.
        EXPECT_TRUE(WaitFor([&] { return m_application.m_threadingSystem->GetThreadCount() == 1; }));
    }

    // With an empty GUID the sixteenth system finds no thread and does not run.
    TEST_F(SystemExecutionTest, SystemWithoutAThreadDoesNotRun)
    {
        const auto systems = RegisterCount(16);
        // With an empty GUID all sixteen systems want pooled threads, one more than this setup
        // provides, so the last one gets none and stays Initialized without any assertion.
        m_application.ExecuteSystems({});
        EXPECT_EQ(m_application.m_systems[15].m_thread, nullptr);
        EXPECT_EQ(systems[15]->GetSystemState(), State::Initialized);
        ASSERT_TRUE(WaitFor([&] { return AllExecuting({systems.begin(), systems.end() - 1}); }));
        m_application.ShutdownSystems();
        // Shutdown still moves the system that never ran to Shutdown_Complete.
        EXPECT_EQ(systems[15]->GetSystemState(), State::Shutdown_Complete);
    }

    TEST_F(SystemExecutionTest, BrokenConfigurationIsAnAssertion)
    {
        struct Case
        {
            const char* name;
            std::function<void()> action;
            const char* message;
        };
        // Each action runs in a death-test child, so systems it registers never reach the fixture
        // of the next case.
        const Case cases[] = {
            {"no systems", [this] { m_application.ExecuteSystems({}); },
             "There must be at least one main thread system."},
            {"seventeen systems",
             [this] {
                 // Seventeen systems end in an assertion, while sixteen with an empty GUID only
                 // leave the last one without a thread.
                 RegisterCount(17);
                 m_application.ExecuteSystems({});
             },
             "Required thread count is too high."},
            {"GUID of no system",
             [this] {
                 Register({1});
                 // GuidOf(9) matches no registered system.
                 m_application.Run(GuidOf(9));
             },
             "Must be empty."},
            {"system without a dedicated thread",
             [this] {
                 m_application.m_systems.push_back(
                     Runtime::SystemEntry{nullptr, nullptr, std::make_unique<UndeclaredSystem>(), nullptr, nullptr});
                 m_application.ExecuteSystems({});
             },
             "System must run in dedicated thread."},
            {"main-thread work held with an empty GUID",
             [this] {
                 Register({1});
                 // Main-thread work is already held even though no system was chosen.
                 m_application.m_mainThreadCallback = std::make_unique<LoopWork>(*m_application.m_systems[0].m_system);
                 m_application.ExecuteSystems({});
             },
             "Must be non-empty."},
            {"main-thread work already bound to a thread",
             [this] {
                 Register({1}).front()->m_makeWork = [] {
                     auto work = std::make_unique<ActionWork>([] {});
                     // Binding the work to a thread before the application does breaks the rule
                     // that a thread is set only once.
                     work->m_thread = Threads::ThreadManager::GetMainThread();
                     return work;
                 };
                 m_application.Run(GuidOf(1));
             },
             "Thread shall be set once only."},
            {"main-thread work that unbinds the thread's record",
             [this] {
                 Register({1}).front()->m_makeWork = [] {
                     // While it runs on the main thread, the work clears the current-thread
                     // record, which the run then meets as a null pointer.
                     return std::make_unique<ActionWork>([] { Threads::Thread::s_currentThread = nullptr; });
                 };
                 m_application.Run(GuidOf(1));
             },
             "Invalid null-pointer dereferenciation."},
            {"off the main thread",
             [this] {
                 Register({1});
                 Threads::Thread other;
                 // Points the current-thread record at a thread other than the main one, so the
                 // call seems to come from somewhere else.
                 Threads::Thread::s_currentThread = &other;
                 m_application.ExecuteSystems({});
             },
             "Must be executed on main thread."},
        };
        for (const Case& c : cases)
        {
            // The case name is streamed into the failure message, so it is clear which case broke.
            EXPECT_DEATH(c.action(), LiteralPattern(c.message)) << c.name;
        }
    }

    // The main-thread work runs on the calling thread with the calling thread's record.
    TEST_F(SystemExecutionTest, MainThreadWorkRunsWithTheMainThreadRecord)
    {
        const Threads::Thread* current = nullptr;
        const Threads::Thread* bound = nullptr;
        Threads::ThreadEntryPointCallback* work = nullptr;
        // The action reads work through the reference the outer lambda captured; work is set
        // before Run starts the action, so it is not null there.
        Register({1}).front()->m_makeWork = [&] {
            auto made = std::make_unique<ActionWork>([&] {
                current = &Threads::Thread::GetCurrent();
                bound = work->m_thread;
            });
            work = made.get();
            return made;
        };
        m_application.Run(GuidOf(1));
        EXPECT_EQ(current, Threads::ThreadManager::GetMainThread());
        EXPECT_EQ(bound, Threads::ThreadManager::GetMainThread());
        // The application keeps the main-thread work after Run returns, and no pooled thread was
        // used.
        EXPECT_EQ(m_application.m_mainThreadCallback.get(), work);
        EXPECT_EQ(m_application.m_threadingSystem->GetThreadCount(), 1);
    }

    // A failing declaration leaves before any thread is handed out, and the work the systems
    // before it declared is destroyed on the way out.
    TEST_F(SystemExecutionTest, FailingDeclarationStartsNothing)
    {
        std::atomic<int> destroyed{0};
        for (DedicatedSystem* system : Register({1, 2}))
        {
            // Both of these works are made before the third system throws.
            system->m_makeWork = [&] { return std::make_unique<ActionWork>([] {}, &destroyed); };
        }
        m_application.m_systems.push_back(
            Runtime::SystemEntry{nullptr, nullptr, std::make_unique<FailingDeclarationSystem>(), nullptr, nullptr});
        // The exception leaves ExecuteSystems as it was thrown, after the two earlier works had
        // already been declared.
        EXPECT_THROW(m_application.ExecuteSystems({}), std::runtime_error);
        EXPECT_EQ(destroyed, 2);
        // No pooled thread was taken, and no entry was given a thread.
        EXPECT_EQ(m_application.m_threadingSystem->GetThreadCount(), 1);
        for (const Runtime::SystemEntry& entry : m_application.m_systems)
        {
            EXPECT_EQ(entry.m_thread, nullptr);
        }
    }

    TEST(SystemExecutionWithoutApplication, ShutdownIsAnAssertion)
    {
        // The threadsafe style re-runs the test binary for just this test in the child, instead of
        // forking the current process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // No Application exists in this test, so Shutdown hits the assertion for a missing
        // instance.
        EXPECT_DEATH(Application::Shutdown(), LiteralPattern("Ilegal attempt to access a non-existent application instance."));
    }

    // Each scenario runs in a program of its own with a time limit: a failed assertion ends it,
    // a wait that never ends is killed. Shutting down right after the threads are handed out
    // used to meet loops that had not started yet, in most of twenty rounds; a system whose work
    // waits for its state to change used to keep the shutdown waiting for ever.
    TEST(SystemShutdownTiming, EndsAtAnyMomentAfterExecutionStarted)
    {
        // These names must match ShutdownTimingProgram's table. That program runs only the
        // scenario named in its first argument and prints nothing for an unknown name.
        for (const std::string scenario :
             {"right-after-execution", "uninitialised-system", "thread-left-its-loop", "work-waits-for-its-state"})
        {
            SCOPED_TRACE(scenario);
            // A failed assertion leaves its report in the working folder.
            const Orvia::Tests::TempFolder folder;
            Orvia::Tests::ChildOptions options;
            options.workingDirectory = folder.GetPath();
            // A shutdown that never returns is ended by RunChild once this limit passes, instead
            // of stalling this test.
            options.timeout = std::chrono::seconds(60);
            const Orvia::Tests::ChildResult result =
                Orvia::Tests::RunChild({Orvia::Tests::TestBinDirectory() + "/ShutdownTimingProgram", scenario}, options);
            EXPECT_EQ(result.signal, std::nullopt) << result.err;
            EXPECT_EQ(result.exitCode, 0) << result.err;
            // Exactly one line is expected, so a failed scenario, or an extra line from
            // AllComplete or the timing check, fails here.
            EXPECT_EQ(result.out, scenario + " ended\n");
        }
    }
}
