/*
 * Holds the single application object and its start and teardown. The constructor registers the
 * instance in s_instance. Run may first end other copies of the program, then calls the framework
 * Main, the program's Main and ShutdownSystems in that order. The destructor releases registered
 * systems last to first, then the display, threading and log handles, detaching the error
 * handler's logger before it goes. Static accessors assert that an instance exists, and the event
 * hooks do nothing by default except the post-initialization one, which hands a new logger to the
 * error handler.
 */
#include "System/Runtime/Application.hpp"

#include "System/Device/Display/DisplayCache.hpp"
#include "System/Environment/DirectoryCache.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"
#include "System/Log/Logger.hpp"
#include "System/Processes/Parameters.hpp"
#include "System/Processes/Process.hpp"
#include "System/Threads/Sleep.hpp"
#include "System/Threads/ThreadManager.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Runtime
{
    Application* Application::s_instance = nullptr;

    Application::Application(std::wstring&& name) : m_name(std::move(name))
    {
        // A second instance would overwrite the one already registered.
        ORVIA_ASSERT(s_instance == nullptr, "There shall be only one application instance.");
        s_instance = this;
    }

    Application::~Application()
    {
        for (auto entry = m_systems.rbegin(); entry != m_systems.rend(); ++entry)
        {
            entry->m_system.reset();
            // Each system's back-reference slot is set to null so its holder sees no system
            // instead of a freed one.
            entry->m_cleared = nullptr;
            if (entry->m_backReference != nullptr)
            {
                *entry->m_backReference = nullptr;
            }
        }
        m_systems.clear();
        m_displaySystem.reset();
        m_threadingSystem.reset();
        // Reports made after this, by other statics' destructors among them, must not reach
        // the logger that goes now.
        if (Error::ErrorHandler::s_instance.m_logger == m_logSystem.get())
        {
            Error::ErrorHandler::s_instance.m_logger = nullptr;
        }
        // The logger handle goes last of the three, after the error handler no longer points at
        // it.
        m_logSystem.reset();
        ORVIA_ASSERT(s_instance == this, "Instance must match.");
        // From here GetInstance asserts.
        s_instance = nullptr;
        m_mainThreadCallback.reset();
    }

    Application& Application::GetInstance()
    {
        ORVIA_ASSERT(s_instance != nullptr, "Ilegal attempt to access a non-existent application instance.");
        return *s_instance;
    }

    Device::Display::DisplayCache& Application::GetDisplaySystem()
    {
        ORVIA_ASSERT(s_instance != nullptr, "No application instance was created.");
        ORVIA_ASSERT(s_instance->m_displaySystem.get() != nullptr,
                     "Illegal attempt to get the 'Display System' before it was created.");
        return *s_instance->m_displaySystem;
    }

    template <>
    Log::Logger* Application::TryGetSystem<Log::Logger>()
    {
        ORVIA_ASSERT(s_instance != nullptr, "No application instance was created.");
        // Returns null, without asserting, while no logger has been created.
        return s_instance->m_logSystem.get();
    }

    void Application::Destruct(Log::Logger* system)
    {
        // Types are complete here through the includes, while the header only declares them.
        delete system;
    }

    void Application::Destruct(Threads::ThreadManager* system)
    {
        delete system;
    }

    void Application::Destruct(Device::Display::DisplayCache* system)
    {
        delete system;
    }

    void Application::DestructSystem(ISystem* system)
    {
        delete system;
    }

    void Application::Run(const ApplicationParameters& parameters)
    {
        if (parameters.m_terminateOtherInstances)
        {
            // Other copies are ended before this one sets anything up.
            TerminateOtherInstances();
        }
        ORVIA_ASSERT(s_instance != nullptr, "Ilegal attempt to access a non-existent application instance.");
        // The qualified call runs the framework Main non-virtually, then the virtual call runs the
        // program's override.
        s_instance->Application::Main(parameters);
        s_instance->Main(parameters);
        s_instance->ShutdownSystems();
    }

    // Ends the other running copies of this program. Only processes of the same effective
    // user are ended: run as root, a wider sweep would kill other users' programs.
    void Application::TerminateOtherInstances()
    {
        const Processes::Process current = Processes::Process::GetCurrent();
        std::string name;
        current.GetName(name);
        if (name.empty())
        {
            // An empty name would mean no filter in ForEachProcess and so every process; stopping
            // here prevents that.
            return;
        }
        const auto currentUser = current.GetEffectiveUserId();
        Processes::Process::ForEachProcess(
            [&](Processes::Process& process) {
                // The own process is skipped, as is any process whose effective user id differs
                // from this one's.
                if (process.GetId() == current.GetId() || process.GetEffectiveUserId() != currentUser)
                {
                    return;
                }
                process.Terminate();
            },
            name);
    }

    void Application::Main(const ApplicationParameters& parameters)
    {
        Threads::ThreadManager::GetMainThread();
        Threads::ThreadManager::BindMainThreadToCurrentThread();
        m_parameters = parameters.m_parameters;
        m_display = parameters.m_display;
        try
        {
            // Without a usable HOME the start goes on with an empty user folder: the program
            // still finds its own files beside its executable.
            Environment::DirectoryCache::Initialize();
            const char* argv0 = nullptr;
            // The first argument, when there is one, goes to the configuration cache; otherwise it
            // gets null.
            if (m_parameters != nullptr && !m_parameters->GetArguments().empty())
            {
                argv0 = m_parameters->GetArguments().front().c_str();
            }
            if (!m_configCache.Initialize(argv0))
            {
                ORVIA_THROW(Error::StartupError, "Failed to initialize configuration cache.");
            }
            if (!Error::ErrorHandler::s_instance.Initialize(*this))
            {
                ORVIA_THROW(Error::StartupError, "Failed to initialize error handling.");
            }
        }
        catch (...)
        {
            // Any failure ends the framework start without raising the event below; Run still goes
            // on to the program's Main.
            return;
        }
        // The event carries a pointer to a copy, so a handler's change never reaches
        // m_configCache.
        std::wstring userFolder = m_configCache.m_userFolder;
        UserFolderSubDirectoryDefinedEvent event{&userFolder};
        OnUserFolderSubDirectoryDefined(*this, event);
    }

    void Application::OnPreSystemInitialization(Application&, PreSystemInitializationEvent&)
    {
    }

    void Application::OnPostSystemInitialization(Application& sender, PostSystemInitializationEvent& event)
    {
        ORVIA_ASSERT(&sender == this, "Event from different application instance shall not be received.");
        // The logger is recognized by its system GUID; from then on the error handler reports to
        // it until the destructor detaches it.
        if (event.m_system != nullptr && event.m_system->GetSystemGUID() == Log::Logger::s_systemGUID)
        {
            Error::ErrorHandler::s_instance.m_logger = static_cast<Log::Logger*>(event.m_system);
        }
    }

    void Application::OnUserFolderSubDirectoryDefined(Application&, UserFolderSubDirectoryDefinedEvent&)
    {
    }

    bool Application::OnServiceControlEvent(const ServiceControlEvent&)
    {
        // By default no service control event is handled.
        return false;
    }
}
