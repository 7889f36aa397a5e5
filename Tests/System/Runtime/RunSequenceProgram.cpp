// A program with its own application class, driving the framework's run sequence.
// "--wait" keeps it running (in Main) until it is killed.
#include "System/Log/Log.hpp"
#include "System/Processes/Parameters.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Utilities/WideString.hpp"

#include <cstdio>
#include <unistd.h>

ORVIA_LOG_CONTEXT(System);

namespace
{
    using Orvia::System::Runtime::Application;
    using Orvia::System::Runtime::ApplicationParameters;
    using Orvia::System::Runtime::UserFolderSubDirectoryDefinedEvent;

    class TestApplication : public Application
    {
    public:
        TestApplication() : Application(L"RunSequence") {}

        // Counts and prints each call, so the tests can check that Main runs once and only after
        // the start has printed the user folder.
        void Main(const ApplicationParameters& parameters) override
        {
            ++m_mainCalls;
            std::printf("Main %d\n", m_mainCalls);
            std::printf("Application folder: %s\n", m_configCache.m_applicationDirectory.c_str());
            std::fflush(stdout);
            const auto& arguments = m_parameters->GetArguments();
            // With --wait the copy blocks in pause until a signal ends it, so it never reaches the
            // exit code below.
            if (arguments.size() > 1 && arguments[1] == "--wait")
            {
                for (;;)
                {
                    pause();
                }
            }
            // Exit code 7 shows that Run handed Main the same Parameters object that main built,
            // and 1 shows it did not.
            m_exitCode = parameters.m_parameters == m_parameters ? 7 : 1;
        }

        // Prints the user folder chosen during start, converted to UTF-8, for the tests to read
        // from standard output.
        void OnUserFolderSubDirectoryDefined(Application&, UserFolderSubDirectoryDefinedEvent& event) override
        {
            std::printf("User folder: %s\n", Orvia::System::Utilities::WideToUtf8(*event.m_path).c_str());
        }

        int m_mainCalls = 0;
    };

    // Constructed before main runs, so the application already exists when Run is called, and main
    // reads its exit code afterwards.
    TestApplication s_application;
}

int main(int argc, char** argv)
{
    Orvia::System::Processes::Parameters parameters;
    parameters.Add(static_cast<unsigned long>(argc), argv);
    // The Parameters object lives in main's frame, so it outlives the whole Run call.
    ApplicationParameters applicationParameters{false, true, &parameters, nullptr};
    Application::Run(applicationParameters);
    return s_application.m_exitCode;
}
