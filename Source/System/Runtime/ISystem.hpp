/*
 * Interface through which the application drives one system: its identity, its initialisation from
 * a config, its execution parameters, its lifecycle state, a three-phase update loop and event
 * hooks. In System, PreUpdateLoop, UpdateLoop and PostUpdateLoop must run in that order on the
 * thread given to SetThread.
 */
#pragma once

#include "System/GUID.hpp"
#include "System/Runtime/Events.hpp"
#include "System/Runtime/SystemExecutionParameters.hpp"
#include "System/Types/TypeID.hpp"

#include <cstdint>

namespace Orvia::System::Threads
{
    class Thread;
}

namespace Orvia::System::Runtime
{
    class Application;
    class IConfig;

    class ISystem
    {
    public:
        // In System the state moves from Initialized to Execution, which may alternate with
        // Execution_Paused. It then goes to Shutdown_Requested, Shutdown_Pending and
        // Shutdown_Complete. A shutdown request sends Initialized straight to Shutdown_Complete.
        enum class State : std::uint32_t
        {
            Undefined = 0,
            Initialized = 1,
            Execution = 2,
            Execution_Paused = 3,
            Shutdown_Requested = 4,
            Shutdown_Pending = 5,
            Shutdown_Complete = 6,
        };

        virtual ~ISystem() = default;
        virtual const char* GetSystemName() const = 0;
        virtual GUID GetSystemGUID() const = 0;
        virtual Types::TypeID GetTypeID() const = 0;
        virtual bool IsOptional() const = 0;
        virtual bool Initialize(const IConfig* config) = 0;
        virtual void GetExecutionParameters(SystemExecutionParameters& parameters) = 0;
        virtual State GetSystemState() const = 0;
        virtual void Update() = 0;
        virtual void ProcessEvent(Sender sender, SystemEvent& event) = 0;
        virtual bool OnUpdateLoopEnter() = 0;
        virtual bool OnUpdateLoopLeave() = 0;
        virtual void OnShutdown() = 0;
        virtual void OnSystemEvent(Sender sender, SystemEvent& event) = 0;
        virtual void PreUpdateLoop() = 0;
        virtual void UpdateLoop() = 0;
        virtual void PostUpdateLoop() = 0;
        // Entry point for events from the application; System wraps the application in a Sender
        // and hands the event on to the Sender overloads.
        virtual void ProcessEvent(Application& application, SystemEvent& event) = 0;
        virtual void SetThread(Threads::Thread& thread) = 0;
    };
}
