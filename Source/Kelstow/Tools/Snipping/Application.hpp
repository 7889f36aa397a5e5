#pragma once

#include "System/Runtime/Application.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace Orvia::System::Processes
{
    class Parameters;
}

namespace Orvia::Kelstow::Tools
{
    // Pallwick, the snipping tool.
    class Application : public System::Runtime::Application
    {
    public:
        static Application s_instance;
        static constexpr std::string_view s_version = "0.3.0.0";

        Application();
        ~Application();

        void Main(const System::Runtime::ApplicationParameters& parameters) override;
        void OnPostSystemInitialization(System::Runtime::Application& sender,
                                        System::Runtime::PostSystemInitializationEvent& event) override;

        void DefineReturnCodes();
        // Makes the named code the exit code and prints its document.
        void SetAndPrintReturnCode(std::string_view name);

        bool m_running = true;
        bool m_oneShot = false;
        bool m_keepMask = false;
        bool m_annotate = false;
        std::uint32_t m_delay = 0;
        char m_fileType[4] = "png";
        std::filesystem::path m_outDirectory;
        std::filesystem::path m_file;

    private:
        static void DefineParameters(System::Processes::Parameters& parameters);
        void LoadConfiguration(const System::Processes::Parameters& parameters);
        // False when an option value cannot be used.
        bool StoreOptions(const System::Processes::Parameters& parameters);
    };
}
