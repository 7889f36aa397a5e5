#pragma once

#include "Kelstow/Tools/Setup/Parameter.hpp"
#include "System/Desktop/ReturnCodes.hpp"
#include "System/Runtime/Application.hpp"

#include <cstdint>
#include <string_view>

namespace Orvia::System::Processes
{
    class Parameters;
}

namespace Orvia::Kelstow::Tools
{
    // Tessaly, the setup tool: one command per run, its result printed as a JSON document.
    // It creates none of the framework's systems.
    class Application : public System::Runtime::Application
    {
    public:
        static Application s_instance;

        Application();
        ~Application();

        void Main(const System::Runtime::ApplicationParameters& parameters) override;

        void DefineReturnCodes();
        // Makes the named code under the parameter the exit code and prints its document.
        void SetAndPrintReturnCode(Parameter parameter, std::string_view name);
        // Adds what the command found out to its result document.
        bool OnDataCallback(std::uint32_t parameter, std::int32_t code, System::Desktop::ReturnCodes::DataMap& data);

        // Each prints its own refusal under `parameter` and answers false.
        bool CheckPlatformWindows(Parameter parameter);
        bool CheckPlatformLinux(Parameter parameter);
        bool CheckPrivilege(Parameter parameter);

        void EnableBackgroundAutomation();
        void DisableBackgroundAutomation();
        void CheckBackgroundAutomation();
        void FixBackgroundAutomation();
        void CheckOpenGL();
        void EnableHidOverUsb();
        void DisableHidOverUsb();
        void CheckHidOverUsb();
        void InstallCoreService();
        void UninstallCoreService();
        void StartCoreService();
        void StopCoreService();

        // What the command found out; set at most once, before the result is printed.
        System::Desktop::ReturnCodes::DataValue m_resultValue = false;

    private:
        static void DefineParameters(System::Processes::Parameters& parameters);
        void RunCommand(const System::Processes::Parameters& parameters);
    };
}
