/*
 * Tests the runtime system template: its identity answers, the state changes a shutdown request
 * causes, how events reach the handlers, and the update loop run both on a worker thread and on
 * the test thread. RecordingSystem overrides every hook, so tests can check the order of calls,
 * the states that Update saw and which thread ran which hook. Update runs a test-supplied
 * callback, which lets a test pause, throw or request shutdown from inside the loop. Lifecycle
 * misuse is checked with death tests that match the exact assertion text.
 */
#include "Support/FrameworkTest.hpp"
#include "Support/SystemLoop.hpp"
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Log/Logger.hpp"
#include "System/Log/LoggerConfig.hpp"
#include "System/Runtime/System.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
    using namespace Orvia::System;
    using Orvia::Tests::LiteralPattern;
    using Orvia::Tests::LoopWork;
    using Orvia::Tests::RunUpdateLoop;
    using Orvia::Tests::WaitFor;
    using ::testing::UnorderedElementsAre;
    using Runtime::ISystem;
    using State = ISystem::State;

    // A single GUID is shared by both test systems and the test config, so every identity check
    // compares against this one value.
    constexpr GUID s_testGUID{0x1111222233334444ULL, 0x8555666677778888ULL};

    // A system that records what the template calls on it. Its update steps run `m_onUpdate`.
    class RecordingSystem : public Runtime::System<RecordingSystem, "RecordingSystem", s_testGUID, Runtime::EmptyConfig, 0x13572468>
    {
    public:
        // Initialize and GetExecutionParameters are stubs, so the tests drive the state directly
        // with ExchangeSystemState.
        bool Initialize(const Runtime::IConfig*) override { return true; }
        void GetExecutionParameters(Runtime::SystemExecutionParameters&) override {}

        void Update() override
        {
            // Records the state on each pass. This lets a test confirm that the loop had left
            // Initialized before the first Update.
            m_statesSeen.push_back(GetSystemState());
            m_updateThread = std::this_thread::get_id();
            ++m_updates;
            if (m_onUpdate)
            {
                m_onUpdate(*this);
            }
        }
        // Records the thread that ran OnShutdown, so tests can tell whether the loop's own thread
        // ran the shutdown or the caller's thread did.
        void OnShutdown() override { m_shutdownThread = std::this_thread::get_id(); }
        bool OnUpdateLoopEnter() override
        {
            Record("enter");
            return true;
        }
        bool OnUpdateLoopLeave() override
        {
            Record("leave");
            return true;
        }
        void ProcessEvent(Runtime::Sender sender, Runtime::SystemEvent& event) override
        {
            // Adds the event's type id as decimal text, so a test can compare the calls as plain
            // strings.
            Record("event " + std::to_string(event.m_typeID), sender);
        }
        // The sender's thread runs this after the shutdown request has changed the state, so a
        // loop on another thread may be leaving at the same time.
        void OnSystemEvent(Runtime::Sender sender, Runtime::SystemEvent& event) override
        {
            Record("system event " + std::to_string(event.m_typeID), sender);
        }

        // Returns a copy made under the lock, because the loop thread and the event sender may
        // still be recording.
        std::vector<std::string> GetCalls()
        {
            std::lock_guard lock(m_callsMutex);
            return m_calls;
        }

        using System::SetSystemState;

        // Runs inside Update after the counter is incremented, so m_updates already holds the
        // number of the current pass, starting at 1.
        std::function<void(RecordingSystem&)> m_onUpdate;
        // Written only by the thread running the loop; the test reads it only after that loop has
        // finished.
        std::vector<State> m_statesSeen;
        // Atomic because the test thread polls it in WaitFor while the worker increments it.
        std::atomic<int> m_updates{0};
        std::thread::id m_updateThread;
        std::thread::id m_shutdownThread;
        // Holds the sender of the last call that passed one, and is written under m_callsMutex.
        Runtime::Sender m_sender;

    private:
        // A single lock guards both the call list and the sender, so a call's text and its sender
        // are recorded together.
        void Record(std::string call, std::optional<Runtime::Sender> sender = std::nullopt)
        {
            std::lock_guard lock(m_callsMutex);
            m_calls.push_back(std::move(call));
            if (sender)
            {
                m_sender = *sender;
            }
        }

        std::mutex m_callsMutex;
        std::vector<std::string> m_calls;
    };

    // A system that keeps the template's own operations.
    class PlainSystem : public Runtime::System<PlainSystem, "PlainSystem", s_testGUID, Runtime::EmptyConfig, 0x1>
    {
    public:
        // Overrides only the two members it must, so Update, OnShutdown and the event and loop
        // hooks come from the template itself.
        bool Initialize(const Runtime::IConfig*) override { return true; }
        void GetExecutionParameters(Runtime::SystemExecutionParameters&) override {}
    };

    class SystemLifecycleTest : public Orvia::Tests::FrameworkTest
    {
    protected:
        // Sends the request through the ISystem interface with the fixture's application as
        // sender, the same way the application would deliver it.
        void SendShutdownRequest(ISystem& system)
        {
            Runtime::SystemEvent event{Runtime::ShutdownRequestTypeID};
            system.ProcessEvent(m_application, event);
        }

        RecordingSystem m_system;
    };

    // Pins the name, the GUID text and the type id of the framework's systems and of the logger
    // config, so a change to any of them makes this test fail.
    TEST(SystemIdentity, FrameworkSystemsAndConfiguration)
    {
        struct Case
        {
            const char* name;
            const char* expectedName;
            GUID guid;
            const char* guidText;
            Types::TypeID typeID;
            Types::TypeID expectedTypeID;
        };
        const Case cases[] = {
            {Log::Logger::s_systemName, "LogSystem", Log::Logger::s_systemGUID, "{4392DED5-2813-410E-A3BB-393A4153F1F9}",
             Log::Logger::s_typeID, 0x5FC2C68D},
            {Threads::ThreadManager::s_systemName, "ThreadingSystem", Threads::ThreadManager::s_systemGUID,
             "{1A6C3547-2350-45D0-B8BE-E0C8D835363C}", Threads::ThreadManager::s_typeID, 0x0F8BA2E9},
            {Device::Display::DisplayCache::s_systemName, "DisplayCache", Device::Display::DisplayCache::s_systemGUID,
             "{2741C926-8DCB-47A2-9DE7-F385B2457F35}", Device::Display::DisplayCache::s_typeID, 0xC1F295C4},
            {Log::LoggerConfig().GetConfigName(), "Log System Configuration", Log::LoggerConfig().GetConfigGUID(),
             "{F1651675-4388-4C6E-BE36-9051BA999E28}", Log::LoggerConfig().GetTypeID(), 0xACF97F37},
        };
        // The expected name is streamed with each check, so a failing row shows which system it
        // belongs to.
        for (const Case& c : cases)
        {
            EXPECT_STREQ(c.name, c.expectedName);
            EXPECT_EQ(c.guid.ToString(), c.guidText) << c.expectedName;
            EXPECT_EQ(c.typeID, c.expectedTypeID) << c.expectedName;
        }
    }

    TEST_F(SystemLifecycleTest, NewSystemAnswersItsIdentity)
    {
        const ISystem& system = m_system;
        EXPECT_STREQ(system.GetSystemName(), "RecordingSystem");
        EXPECT_EQ(system.GetSystemGUID(), s_testGUID);
        EXPECT_EQ(system.GetTypeID(), 0x13572468U);
        EXPECT_FALSE(system.IsOptional());
        // A newly built system is in Undefined and stays there until a test moves it on.
        EXPECT_EQ(system.GetSystemState(), State::Undefined);
    }

    // The config template takes its name, GUID and type id from its template arguments.
    // SetDefaults can be called on an empty config, and Load returns false when given null.
    TEST_F(SystemLifecycleTest, ConfigTemplateDefaults)
    {
        class TestConfig : public Runtime::Config<TestConfig, "Test Configuration", s_testGUID, 0x2468>
        {
        };
        TestConfig config;
        const Runtime::IConfig& base = config;
        EXPECT_STREQ(base.GetConfigName(), "Test Configuration");
        EXPECT_EQ(base.GetConfigGUID(), s_testGUID);
        EXPECT_EQ(base.GetTypeID(), 0x2468U);
        config.SetDefaults();
        EXPECT_FALSE(config.Load(nullptr));
    }

    // A real worker thread runs the loop: Initialized, Execution, Execution_Paused, Execution
    // again, then the shutdown request ends it with Shutdown_Complete.
    TEST_F(SystemLifecycleTest, LoopOnItsOwnThreadRunsThroughTheStates)
    {
        m_system.ExchangeSystemState(State::Initialized);
        std::atomic<bool> paused{false};
        // Update 3 pauses the loop from inside Update, and update 4 throws. Because the test later
        // waits for more than ten updates, the loop must catch the exception and keep going.
        m_system.m_onUpdate = [&](RecordingSystem& system) {
            if (system.m_updates == 3)
            {
                system.SetSystemState<false>(State::Execution, State::Execution_Paused);
                paused = true;
            }
            if (system.m_updates == 4)
            {
                throw std::runtime_error("dropped by the loop");
            }
        };
        std::promise<void> finished;
        // Declared after the promise: the record joins its thread before the promise goes.
        Threads::Thread worker;
        worker.Initialize(0, 2);
        worker.Start(std::make_unique<LoopWork>(m_system), [&](Threads::Thread&) { finished.set_value(); });

        // ASSERT ends the test if WaitFor returns false, so a loop that never reaches update 3
        // does not hang the later steps.
        ASSERT_TRUE(WaitFor([&] { return paused.load(); }));
        EXPECT_EQ(m_system.GetSystemState(), State::Execution_Paused);
        // The test thread resumes the loop. This state change requires the current state to be
        // Execution_Paused, which the check just above confirmed.
        m_system.SetSystemState<false>(State::Execution_Paused, State::Execution);
        ASSERT_TRUE(WaitFor([&] { return m_system.m_updates > 10; })) << "an exception from Update stops the loop";

        // The request is sent from the test thread. get() then blocks until the worker's
        // completion callback has run, so every field read below is final.
        SendShutdownRequest(m_system);
        finished.get_future().get();
        EXPECT_EQ(m_system.GetSystemState(), State::Shutdown_Complete);
        // OnShutdown ran on the worker that ran Update, not on the thread that sent the request.
        EXPECT_EQ(m_system.m_shutdownThread, m_system.m_updateThread);
        EXPECT_NE(m_system.m_shutdownThread, std::this_thread::get_id());
        // The first state Update saw was Execution, so entering the loop moved the system out of
        // Initialized before any update ran.
        EXPECT_EQ(m_system.m_statesSeen.front(), State::Execution);
        // The request's handler and the loop's leaving run on two threads, in either order.
        const std::vector<std::string> calls = m_system.GetCalls();
        // Expects exactly three calls, with entering the loop always first.
        ASSERT_EQ(calls.size(), 3U);
        EXPECT_EQ(calls.front(), "enter");
        EXPECT_THAT(calls, UnorderedElementsAre("enter", "leave",
                                                "system event " + std::to_string(Runtime::ShutdownRequestTypeID)));
    }

    TEST_F(SystemLifecycleTest, ShutdownRequestNeverRevivesAFinishedSystem)
    {
        struct Case
        {
            State from;
            State to;
        };
        // Initialized goes straight to Shutdown_Complete, because no loop is running. Execution
        // and Execution_Paused go to Shutdown_Requested. Undefined and the shutdown states stay as
        // they are, so a second request changes nothing.
        const Case cases[] = {
            {State::Undefined, State::Undefined},
            {State::Initialized, State::Shutdown_Complete},
            {State::Execution, State::Shutdown_Requested},
            {State::Execution_Paused, State::Shutdown_Requested},
            {State::Shutdown_Requested, State::Shutdown_Requested},
            {State::Shutdown_Pending, State::Shutdown_Pending},
            {State::Shutdown_Complete, State::Shutdown_Complete},
        };
        for (const Case& c : cases)
        {
            RecordingSystem system;
            system.ExchangeSystemState(c.from);
            SendShutdownRequest(system);
            EXPECT_EQ(system.GetSystemState(), c.to) << static_cast<int>(c.from);
            // A shutdown request reaches only OnSystemEvent and never ProcessEvent, whatever state
            // the system started in.
            EXPECT_EQ(system.GetCalls(), std::vector<std::string>{"system event 2942243922"});
        }
    }

    TEST_F(SystemLifecycleTest, OtherEventsReachBothHandlersFromTheApplication)
    {
        Runtime::SystemEvent event{0x1234};
        static_cast<ISystem&>(m_system).ProcessEvent(m_application, event);
        // An event of any other type goes to ProcessEvent first and then to OnSystemEvent, with
        // its type id 0x1234 shown as 4660, and the state does not change.
        EXPECT_EQ(m_system.GetCalls(), (std::vector<std::string>{"event 4660", "system event 4660"}));
        // The recorded sender points at the fixture's application object.
        EXPECT_EQ(m_system.m_sender.m_object, &m_application);
        EXPECT_EQ(m_system.m_sender.m_typeID, 0x6C1D0F86U);
        EXPECT_EQ(m_system.GetSystemState(), State::Undefined);
    }

    TEST_F(SystemLifecycleTest, LoopOnTheMainThreadEndsOnARequestFromItsOwnUpdate)
    {
        m_system.ExchangeSystemState(State::Initialized);
        // Update 5 sends the request from inside the loop. The loop then ends after exactly five
        // updates instead of running on.
        m_system.m_onUpdate = [&](RecordingSystem& system) {
            if (system.m_updates == 5)
            {
                SendShutdownRequest(system);
            }
        };
        // The loop is bound to the test thread's own record, so this call returns only after the
        // loop has ended.
        RunUpdateLoop(m_system, Threads::Thread::GetCurrent());
        EXPECT_EQ(m_system.m_updates, 5);
        EXPECT_EQ(m_system.GetSystemState(), State::Shutdown_Complete);
        // OnShutdown ran on the test thread, because that thread ran the loop.
        EXPECT_EQ(m_system.m_shutdownThread, std::this_thread::get_id());
    }

    TEST_F(SystemLifecycleTest, BrokenLifecycleIsAnAssertion)
    {
        struct Case
        {
            const char* name;
            std::function<void(RecordingSystem&)> action;
            const char* message;
        };
        // Sets the two things PreUpdateLoop checks: the system is in Initialized and is bound to
        // the calling thread.
        auto initialized = [](RecordingSystem& system) {
            system.ExchangeSystemState(State::Initialized);
            system.SetThread(Threads::Thread::GetCurrent());
        };
        const Case cases[] = {
            {"second SetThread",
             [](RecordingSystem& system) {
                 system.SetThread(Threads::Thread::GetCurrent());
                 system.SetThread(Threads::Thread::GetCurrent());
             },
             "Thread shall be set once only."},
            {"loop entered twice",
             [&](RecordingSystem& system) {
                 initialized(system);
                 system.PreUpdateLoop();
                 system.PreUpdateLoop();
             },
             "Pipline must be in initialized state'."},
            {"loop entered off its thread",
             [](RecordingSystem& system) {
                 system.ExchangeSystemState(State::Initialized);
                 Threads::Thread other;
                 system.SetThread(other);
                 system.PreUpdateLoop();
             },
             "Function must be called from owning thread only."},
            {"loop entered on a thread without a record",
             [](RecordingSystem& system) {
                 system.ExchangeSystemState(State::Initialized);
                 // Clears the current-thread record only inside the death test's child process, so
                 // later tests still see it.
                 Threads::Thread::s_currentThread = nullptr;
                 system.PreUpdateLoop();
             },
             "Invalid null-pointer dereferenciation."},
            {"loop run before it was entered",
             [&](RecordingSystem& system) {
                 initialized(system);
                 system.UpdateLoop();
             },
             "Pipline must be in 'State::Execution' or 'State::Execution_Paused' state'."},
            {"loop left while running",
             [&](RecordingSystem& system) {
                 initialized(system);
                 system.PreUpdateLoop();
                 system.PostUpdateLoop();
             },
             "Pipline must be in 'State::Shutdoen' or 'State::Execution_Paused' state'."},
            {"unexpected state change",
             [](RecordingSystem& system) { system.SetSystemState<false>(State::Execution, State::Execution_Paused); },
             "Can't change system state due to an unexpected current state."},
            {"loop meets Initialized",
             [&](RecordingSystem& system) {
                 initialized(system);
                 // Update pushes the state back to Initialized, which the loop's switch treats as
                 // a case it must never meet.
                 system.m_onUpdate = [](RecordingSystem& s) { s.SetSystemState<false>(State::Execution, State::Initialized); };
                 system.PreUpdateLoop();
                 system.UpdateLoop();
             },
             "Illegal switch case."},
            {"loop meets an unknown state",
             [&](RecordingSystem& system) {
                 initialized(system);
                 // Sets a state value that has no named case, so the loop reaches its fallback
                 // branch.
                 system.m_onUpdate = [](RecordingSystem& s) { s.SetSystemState<false>(State::Execution, static_cast<State>(9)); };
                 system.PreUpdateLoop();
                 system.UpdateLoop();
             },
             "Implementation of case directive is missing."},
        };
        for (const Case& c : cases)
        {
            // Each action runs inside EXPECT_DEATH in a child process, so the broken state dies
            // with that child. The row's name is streamed with the check to show which case
            // failed.
            EXPECT_DEATH(
                {
                    RecordingSystem system;
                    c.action(system);
                },
                LiteralPattern(c.message))
                << c.name;
        }
    }

    TEST_F(SystemLifecycleTest, TemplateUpdateAndShutdownMustBeOverridden)
    {
        PlainSystem system;
        // Calling the template's own Update or OnShutdown asserts, so a system that runs the loop
        // must override both.
        EXPECT_DEATH(system.Update(), LiteralPattern("Illegal function call."));
        EXPECT_DEATH(system.OnShutdown(), LiteralPattern("Illegal function call."));
        Runtime::Sender sender;
        Runtime::SystemEvent event{1};
        // The template's event handlers do nothing and return normally, and both loop hooks return
        // true.
        system.ProcessEvent(sender, event);
        system.OnSystemEvent(sender, event);
        EXPECT_TRUE(system.OnUpdateLoopEnter());
        EXPECT_TRUE(system.OnUpdateLoopLeave());
    }
}
