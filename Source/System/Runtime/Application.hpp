#pragma once

#include "System/NativeDisplay.hpp"
#include "System/GUID.hpp"
#include "System/Runtime/ApplicationConfigCache.hpp"
#include "System/Runtime/ApplicationParameters.hpp"
#include "System/Runtime/Events.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Orvia::System::Log
{
    class Logger;
}
namespace Orvia::System::Threads
{
    class Thread;
    class ThreadManager;
    class ThreadEntryPointCallback;
}
namespace Orvia::System::Device::Display
{
    class DisplayCache;
}
namespace Orvia::System::Processes
{
    class Parameters;
}

namespace Orvia::System::Runtime
{
    class ISystem;

    template <typename T>
    using SystemHandle = std::unique_ptr<T, std::function<void(T*)>>;

    // What the application sees of a system's work on a pooled thread.
    struct PooledWorkProgress
    {
        // When the work began to run, on the steady clock; zero before.
        std::atomic<std::chrono::steady_clock::rep> m_started{0};
        // Set once the work has returned.
        std::atomic<bool> m_ended{false};
    };

    // A system that runs an update loop of its own.
    struct SystemEntry
    {
        void* m_reserved = nullptr;
        void** m_backReference = nullptr;
        std::unique_ptr<ISystem> m_system;
        void* m_cleared = nullptr;
        Threads::Thread* m_thread = nullptr;
        // The work on the system's pooled thread; null while the system has no such work.
        std::shared_ptr<PooledWorkProgress> m_work{};
    };

    // The program's single application object.
    class Application
    {
    public:
        // Which registered system runs on the main thread; the empty GUID means none.
        struct SystemExecutionConfig
        {
            struct MainThread
            {
                GUID m_systemGUID;
            };
            MainThread m_mainThread;
        };

        static Application* s_instance;

        explicit Application(std::wstring&& name);
        ~Application();
        Application(const Application&) = delete;
        Application& operator=(const Application&) = delete;

        static void Run(const ApplicationParameters& parameters);
        static Application& GetInstance();
        static Device::Display::DisplayCache& GetDisplaySystem();
        template <typename T>
        static T* TryGetSystem();

        static void Destruct(Log::Logger* system);
        static void Destruct(Threads::ThreadManager* system);
        static void Destruct(Device::Display::DisplayCache* system);
        static void DestructSystem(ISystem* system);

        void Initialize();
        void ShutdownSystems();
        std::string GetHelpString() const;

        // Runs every registered system on a thread of its own, the chosen one on this thread.
        void ExecuteSystems(const SystemExecutionConfig& config);
        void Run(GUID mainThreadSystem);
        // Asks the main-thread system to leave its loop.
        static void Shutdown();

        // The framework start; `Run` calls it before the program's own `Main`.
        virtual void Main(const ApplicationParameters& parameters);
        virtual void OnPreSystemInitialization(Application& sender, PreSystemInitializationEvent& event);
        virtual void OnPostSystemInitialization(Application& sender, PostSystemInitializationEvent& event);
        virtual void OnUserFolderSubDirectoryDefined(Application& sender, UserFolderSubDirectoryDefinedEvent& event);
        virtual bool OnServiceControlEvent(const ServiceControlEvent& event);

        std::int32_t m_exitCode = 0;
        std::wstring m_name;
        SystemHandle<Log::Logger> m_logSystem;
        SystemHandle<Threads::ThreadManager> m_threadingSystem;
        SystemHandle<Device::Display::DisplayCache> m_displaySystem;
        std::vector<SystemEntry> m_systems;
        ApplicationConfigCache m_configCache;
        Processes::Parameters* m_parameters = nullptr;
        Display** m_display = nullptr;
        Threads::Thread* m_mainThread = nullptr;
        std::unique_ptr<Threads::ThreadEntryPointCallback> m_mainThreadCallback;
        ISystem* m_mainThreadSystem = nullptr;

    private:
        static void TerminateOtherInstances();
        template <typename T>
        void CreateAndInitialize(SystemHandle<T>& handle, const IConfig* config);
        template <typename T>
        void InitializeSystem(T& system, const IConfig* config);
        void ShutdownSystem(SystemEntry& entry);
    };

    template <>
    Log::Logger* Application::TryGetSystem<Log::Logger>();
}
