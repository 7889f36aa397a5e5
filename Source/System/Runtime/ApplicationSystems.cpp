// System creation and initialisation of the application.
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"
#include "System/Log/Logger.hpp"
#include "System/Log/LoggerConfig.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <exception>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Runtime
{
    template <typename T>
    void Application::InitializeSystem(T& system, const IConfig* config)
    {
        if (system.Initialize(config))
        {
            // `ExchangeSystemState` returns the previous state, which must be Undefined, so a
            // system is marked Initialized only once.
            const ISystem::State systemState = system.ExchangeSystemState(ISystem::State::Initialized);
            ORVIA_ASSERT(systemState == ISystem::State::Undefined, "Expected previous state is 'Undefined' state.");
            PostSystemInitializationEvent event{&system};
            OnPostSystemInitialization(*this, event);
            return;
        }
        // A failed optional system keeps its earlier state and gets no post-initialisation event;
        // `ShutdownSystem` skips it while that state is Undefined.
        if (system.IsOptional())
        {
            return;
        }
        ORVIA_THROW(Error::SystemInitializationError, {T::s_systemName, T::s_systemGUID});
    }

    template <typename T>
    void Application::CreateAndInitialize(SystemHandle<T>& handle, const IConfig* config)
    {
        handle.reset();
        // The old system is released first, so two instances never coexist. Destruction goes
        // through `Application::Destruct`.
        handle = SystemHandle<T>(new T(), [](T* system) { Application::Destruct(system); });
        if (!handle)
        {
            ORVIA_THROW(Error::SystemCreationError, {T::s_systemName, T::s_systemGUID});
        }
        PreSystemInitializationEvent event{handle.get(), config, true};
        OnPreSystemInitialization(*this, event);
        // A listener may clear `m_proceed`, leaving the system created but never initialised.
        if (!event.m_proceed)
        {
            return;
        }
        InitializeSystem(*handle, config);
    }

    void Application::Initialize()
    {
        try
        {
            using Config_Type = Log::LoggerConfig;
            const auto GetConfig = [this](Types::TypeID id) { return m_configCache.GetConfig(id); };
            ORVIA_ASSERT(GetConfig(Config_Type::s_typeID) == nullptr, "Config already exists.");
            // The assertion above keeps this at most one logger entry. The entry is added with
            // null and filled in right after.
            auto& entry = m_configCache.m_configs.emplace_back(Config_Type::s_typeID, nullptr);
            entry.second = std::make_unique<Log::LoggerConfig>();
            auto* loggerConfig = static_cast<Log::LoggerConfig*>(entry.second.get());
            // A logger entry that cannot be loaded leaves the defaults in force.
            m_configCache.InitializeConfig(*loggerConfig, Log::Logger::s_systemName, Log::Logger::s_systemGUID);

            // The order matters: the logger gets its loaded config first, and `GetMainThread` is
            // asked only once the thread manager exists.
            CreateAndInitialize(m_logSystem, loggerConfig);
            CreateAndInitialize(m_threadingSystem, nullptr);
            m_mainThread = Threads::ThreadManager::GetMainThread();
            CreateAndInitialize(m_displaySystem, nullptr);
        }
        catch (const std::exception& exception)
        {
            // Any exception stops the sequence, so later systems are not created.
            ORVIA_LOG(System, Error, "Exception: ", exception.what());
            Error::ErrorHandler::s_instance.OnException(exception, true);
        }
        catch (const Error::Exception& exception)
        {
            exception.SetHandled();
        }
        catch (...)
        {
            ORVIA_LOG(System, Error, "Unkown exception.");
        }
    }
}
