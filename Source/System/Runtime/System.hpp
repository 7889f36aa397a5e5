/*
 * Implements ISystem for a concrete system, taking its name, GUID, config type and TypeID as
 * compile-time arguments. The lifecycle lives in one atomic State. The application sets
 * Initialized through ExchangeSystemState, and PreUpdateLoop moves the state to Execution.
 * UpdateLoop then calls Update until a shutdown request arrives through
 * ProcessEvent(Application&), and at that point it runs OnShutdown. PostUpdateLoop finally marks
 * the system complete. The three loop phases are checked against the thread given to SetThread,
 * while the state can be read and a shutdown requested from any thread.
 */
#pragma once

#include "System/Constexpr/CharacterArray.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Runtime/ISystem.hpp"
#include "System/Threads/Thread.hpp"
#include "System/Threads/Sleep.hpp"

#include <atomic>

namespace Orvia::System::Runtime
{
    // Identity, lifecycle state machine, update loop and event dispatch of one system.
    // The TypeID of each system is a fixed constant, given as the last argument.
    template <typename Impl, Constexpr::CharacterArray<128> Name, GUID Guid, typename ConfigType, Types::TypeID TypeId>
    class System : public ISystem
    {
    public:
        using Config_Type = ConfigType;

        static constexpr Constexpr::CharacterArray<128> s_name = Name;
        // Points into the static constexpr s_name, so the pointer stays valid for the whole
        // program.
        static constexpr const char* s_systemName = s_name.GetData();
        static constexpr GUID s_systemGUID = Guid;
        static constexpr Types::TypeID s_typeID = TypeId;

        const char* GetSystemName() const override { return s_systemName; }
        GUID GetSystemGUID() const override { return s_systemGUID; }
        Types::TypeID GetTypeID() const override { return s_typeID; }
        bool IsOptional() const override { return false; }
        State GetSystemState() const override { return m_state.load(); }

        // UpdateLoop calls both of these, so a system that runs the loop has to override them or
        // it hits the assertion.
        void Update() override { ORVIA_ASSERT(false, "Illegal function call."); }
        void OnShutdown() override { ORVIA_ASSERT(false, "Illegal function call."); }
        void ProcessEvent(Sender, SystemEvent&) override {}
        void OnSystemEvent(Sender, SystemEvent&) override {}
        bool OnUpdateLoopEnter() override { return true; }
        bool OnUpdateLoopLeave() override { return true; }

        // Must happen before any loop phase, because GuardOwningThread compares the calling thread
        // with this pointer.
        void SetThread(Threads::Thread& thread) override
        {
            ORVIA_ASSERT(m_thread == nullptr, "Thread shall be set once only.");
            m_thread = &thread;
        }

        void PreUpdateLoop() override
        {
            GuardOwningThread();
            const State systemState = m_state.load();
            ORVIA_ASSERT(systemState == State::Initialized, "Pipline must be in initialized state'.");
            // The hook runs while the state is still Initialized; only afterwards does the state
            // become Execution.
            OnUpdateLoopEnter();
            SetSystemState<false>(State::Initialized, State::Execution);
        }

        void UpdateLoop() override
        {
            GuardOwningThread();
            const State systemState = m_state.load();
            ORVIA_ASSERT(systemState == State::Execution || systemState == State::Execution_Paused,
                         "Pipline must be in 'State::Execution' or 'State::Execution_Paused' state'.");
            // The state is read again on every pass, so a shutdown requested from another thread
            // takes effect once the current Update returns. Exceptions from Update are swallowed
            // so that a single failed pass does not end the loop.
            for (;;)
            {
                switch (m_state.load())
                {
                case State::Execution:
                    try
                    {
                        Update();
                    }
                    catch (...)
                    {
                    }
                    break;
                case State::Execution_Paused:
                    // A paused system polls its state every 250 ms instead of spinning.
                    Thread::Sleep(250.0);
                    break;
                case State::Shutdown_Requested:
                    // Storing Shutdown_Pending before OnShutdown means a second shutdown request
                    // lands in RequestShutdown's final branch and changes nothing. PostUpdateLoop
                    // expects exactly this state.
                    m_state.store(State::Shutdown_Pending);
                    try
                    {
                        OnShutdown();
                    }
                    catch (...)
                    {
                    }
                    return;
                case State::Undefined:
                case State::Initialized:
                case State::Shutdown_Pending:
                case State::Shutdown_Complete:
                    ORVIA_ASSERT(false, "Illegal switch case.");
                    break;
                default:
                    ORVIA_ASSERT(false, "Implementation of case directive is missing.");
                    break;
                }
            }
        }

        void PostUpdateLoop() override
        {
            GuardOwningThread();
            const State systemState = m_state.load();
            ORVIA_ASSERT(systemState == State::Shutdown_Pending,
                         "Pipline must be in 'State::Shutdoen' or 'State::Execution_Paused' state'.");
            // The leave hook runs before the state becomes Shutdown_Complete, so observers see
            // completion only after it has finished.
            OnUpdateLoopLeave();
            SetSystemState<false>(State::Shutdown_Pending, State::Shutdown_Complete);
        }

        void ProcessEvent(Application& application, SystemEvent& event) override
        {
            Sender sender{&application, ApplicationTypeID};
            // A shutdown request is handled here and never reaches the Sender overload of
            // ProcessEvent, while OnSystemEvent sees every event.
            if (event.m_typeID == ShutdownRequestTypeID)
            {
                RequestShutdown();
                OnSystemEvent(sender, event);
                return;
            }
            ProcessEvent(sender, event);
            OnSystemEvent(sender, event);
        }

        // Used by the application when a system's initialisation succeeded.
        State ExchangeSystemState(State desired) { return m_state.exchange(desired); }

    protected:
        template <bool Flag>
        bool SetSystemState(State expected, State desired)
        {
            static_assert(!Flag, "Only the asserting form exists.");
            // The exchange only writes the current state into the local copy of expected. On a
            // mismatch m_state is left as it was and the call asserts.
            const bool systemStateChanged = m_state.compare_exchange_strong(expected, desired);
            ORVIA_ASSERT(systemStateChanged, "Can't change system state due to an unexpected current state.");
            return systemStateChanged;
        }

    private:
        void GuardOwningThread() const
        {
            // GetCurrent itself asserts when the calling thread has no Thread record.
            const Threads::Thread* updateThread = &Threads::Thread::GetCurrent();
            const Threads::Thread* expectedThread = m_thread;
            ORVIA_ASSERT(updateThread == expectedThread, "Function must be called from owning thread only.");
        }

        // A shutdown request never moves a finished system back to a live state:
        // Initialized ends at once, a running loop is asked to leave, anything else stays.
        void RequestShutdown()
        {
            // On failure compare_exchange_weak reloads current, including after a spurious
            // failure, and the loop decides again. Example: the state is Execution_Paused, but
            // before the exchange the loop stores Shutdown_Pending; the next pass sees
            // Shutdown_Pending and returns without writing.
            State current = m_state.load();
            for (;;)
            {
                State next;
                if (current == State::Initialized)
                {
                    next = State::Shutdown_Complete;
                }
                else if (current == State::Execution || current == State::Execution_Paused)
                {
                    next = State::Shutdown_Requested;
                }
                else
                {
                    return;
                }
                if (m_state.compare_exchange_weak(current, next))
                {
                    return;
                }
            }
        }

        // Starts as Undefined until the application sets it through ExchangeSystemState.
        std::atomic<State> m_state{State::Undefined};
        // Not owned; SetThread sets it once.
        Threads::Thread* m_thread = nullptr;
    };
}
