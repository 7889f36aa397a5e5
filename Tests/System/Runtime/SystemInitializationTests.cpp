/*
 * Tests Application::Initialize, which creates and starts the logger, the thread manager and the
 * display cache in that order and passes each one through the pre- and post-initialization hooks.
 * RecordingApplication overrides both hooks to record each call with its system's state. Following
 * a HookPlan, it can also skip a system, throw when one is about to start, or change the thread
 * manager's state early. The parametrized cases compare the recorded calls, the resulting states,
 * the main-thread record, the error handler's logger, the captured output and the log files. The
 * fixture runs each test in a temporary working folder and afterwards restores the global log and
 * error-handler state.
 */
#include "Support/CapturedOutput.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/TempFolder.hpp"
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"
#include "System/Log/Logger.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Threads/ThreadManager.hpp"
#include "System/Utilities/WideString.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

// Declares the log context that ORVIA_LOG uses in this file; the tests read its severity as
// macro_logContext.
ORVIA_LOG_CONTEXT(System);

namespace Orvia::Tests
{
    namespace
    {
        using System::Runtime::Application;
        using System::Runtime::ApplicationParameters;
        using System::Runtime::ISystem;
        using System::Runtime::PostSystemInitializationEvent;
        using System::Runtime::PreSystemInitializationEvent;
        using System::Log::StreamID;
        using System::Log::MessageType::ID;

        // A null pointer stands for a system that was never created, as after an earlier failure;
        // any state other than the two named here reads as other.
        const char* StateName(const ISystem* system)
        {
            if (system == nullptr)
            {
                return "absent";
            }
            switch (system->GetSystemState())
            {
            case ISystem::State::Undefined: return "Undefined";
            case ISystem::State::Initialized: return "Initialized";
            default: return "other";
            }
        }

        // The kind of value the pre hook throws: a framework exception, a standard exception, or
        // an int as anything else.
        enum class Thrown
        {
            Nothing,
            FrameworkException,
            StandardException,
            SomethingElse,
        };

        // What the program's hooks do: skip one system, or throw when one is about to start.
        struct HookPlan
        {
            // Name of the system whose pre hook sets m_proceed to false.
            std::string skip;
            // Name of the system whose pre hook throws m_plan.thrown; with Thrown::Nothing nothing
            // is thrown, even when the name matches.
            std::string throwAt;
            Thrown thrown = Thrown::Nothing;
            // The thread manager counts as started already when its own start begins.
            bool threadManagerStartedEarly = false;
        };

        // Records every hook call with the state of its system, then lets the base hook run.
        class RecordingApplication : public Application
        {
        public:
            RecordingApplication() : Application(L"OrviaTests") {}
            void Main(const ApplicationParameters&) override {}

            void OnPreSystemInitialization(Application& sender, PreSystemInitializationEvent& event) override
            {
                // The state is recorded before the base hook runs, which is why every pre entry
                // reads Undefined; in the cases, only LogSystem arrives with a config.
                const std::string name = event.m_system->GetSystemName();
                m_calls.push_back("pre " + name + " " + StateName(event.m_system) +
                                  (event.m_config != nullptr ? " with config" : ""));
                if (name == m_plan.throwAt)
                {
                    switch (m_plan.thrown)
                    {
                    // Each throwing case leaves the function here, so no case falls through into
                    // the next.
                    case Thrown::FrameworkException: ORVIA_THROW(System::Error::StartupError, "Refused by the hook.");
                    case Thrown::StandardException: throw std::runtime_error("refused by the hook");
                    case Thrown::SomethingElse: throw 7;
                    case Thrown::Nothing: break;
                    }
                }
                if (m_plan.threadManagerStartedEarly && name == "ThreadingSystem")
                {
                    // Moves the thread manager out of Undefined before the base hook starts it,
                    // which trips the state assertion of its start.
                    static_cast<System::Threads::ThreadManager*>(event.m_system)
                        ->ExchangeSystemState(ISystem::State::Initialized);
                }
                // Set before the base hook is called; a skipped system then gets no post entry, as
                // the cases expect.
                event.m_proceed = name != m_plan.skip;
                Application::OnPreSystemInitialization(sender, event);
            }

            void OnPostSystemInitialization(Application& sender, PostSystemInitializationEvent& event) override
            {
                // Runs only for systems that started, so the state recorded here reads
                // Initialized.
                m_calls.push_back(std::string("post ") + event.m_system->GetSystemName() + " " +
                                  StateName(event.m_system));
                Application::OnPostSystemInitialization(sender, event);
            }

            HookPlan m_plan;
            std::vector<std::string> m_calls;
        };

        // The application of a program that has run its framework start: main thread bound,
        // user folder set; error reports land in the test's folder.
        class SystemInitializationTest : public ::testing::Test
        {
        protected:
            // Uses threadsafe death tests because the fixture binds the main thread and changes
            // the working folder before any death test runs.
            SystemInitializationTest() : m_previousFolder(std::filesystem::current_path())
            {
                GTEST_FLAG_SET(death_test_style, "threadsafe");
                // Relative paths, such as those of the error handler's reports, now resolve inside
                // the test's own folder.
                std::filesystem::current_path(m_folder.GetPath());
                System::Threads::ThreadManager::BindMainThreadToCurrentThread();
                // The logger writes its files under Logs in this user folder, which is where
                // LogFiles looks.
                m_application.m_configCache.m_userFolder = System::Utilities::Utf8ToWide(m_userFolder.string());
            }

            ~SystemInitializationTest() override
            {
                // The error handler is a static instance and outlives m_application, which is
                // destroyed after this body, so its logger pointer is cleared before it could
                // dangle.
                System::Error::ErrorHandler::s_instance.m_logger = nullptr;
                // Context severities are global, so resetting them to Info keeps one test's logger
                // configuration from leaking into the next test.
                System::Log::ContextRegistry::ForEachContext(
                    [](System::Log::Context& context) { context.severity = ID::Info; });
                std::filesystem::current_path(m_previousFolder);
            }

            // Runs Initialize and answers what it wrote to standard output and standard error.
            std::pair<std::string, std::string> Initialize()
            {
                // Both streams are captured around Initialize alone, so output from the fixture's
                // setup is left out.
                CapturedOutput captured;
                CapturedOutput capturedErrors{StandardStream::Error};
                m_application.Initialize();
                std::string standardError = capturedErrors.Take();
                return {captured.Take(), standardError};
            }

            std::array<std::string, 3> States() const
            {
                return {StateName(m_application.m_logSystem.get()), StateName(m_application.m_threadingSystem.get()),
                        StateName(m_application.m_displaySystem.get())};
            }

            std::vector<std::filesystem::path> LogFiles() const
            {
                std::vector<std::filesystem::path> files;
                std::error_code error;
                // The error_code overload gives an empty list instead of throwing when Logs is
                // missing or is a regular file.
                for (const auto& entry : std::filesystem::directory_iterator(m_userFolder / "Logs", error))
                {
                    files.push_back(entry.path());
                }
                return files;
            }

            TempFolder m_folder;
            std::filesystem::path m_previousFolder;
            std::filesystem::path m_userFolder = std::filesystem::path(m_folder.GetPath()) / ".orvia";
            RecordingApplication m_application;
        };

        // Expected hook entries: each system reads Undefined before its start and Initialized
        // after it, and only the logger gets a configuration.
        const std::string s_preLog = "pre LogSystem Undefined with config";
        const std::string s_postLog = "post LogSystem Initialized";
        const std::string s_preThreads = "pre ThreadingSystem Undefined";
        const std::string s_postThreads = "post ThreadingSystem Initialized";
        const std::string s_preDisplays = "pre DisplayCache Undefined";
        const std::string s_postDisplays = "post DisplayCache Initialized";

        enum class Setup
        {
            Plain,
            LogFileCannotBeCreated,
            LogFolderIsARegularFile,
        };

        struct InitializeCase
        {
            const char* name;
            Setup setup;
            HookPlan plan;
            std::vector<std::string> calls;
            std::array<std::string, 3> states;
            // Whether m_mainThread is set. This happens once the thread manager's step has passed
            // without an exception, even when that step was skipped.
            bool mainThreadSet;
            // Whether the error handler holds the logger afterwards; a skipped or failed logger is
            // never handed over.
            bool loggerHandedToErrorHandler;
            // Expected in the outputs; an empty text expects the output to be empty.
            std::string standardOutput;
            std::string standardError;
        };

        // Makes gtest print a case by its name rather than by its raw bytes.
        void PrintTo(const InitializeCase& value, std::ostream* os)
        {
            *os << value.name;
        }

        class InitializeTest : public SystemInitializationTest, public ::testing::WithParamInterface<InitializeCase>
        {
        };

        // A system whose step throws stays Undefined, and the systems after it are never created,
        // so they read absent. A skipped system also reads Undefined, but the systems after it
        // still start.
        const InitializeCase s_initializeCases[] = {
            {"AllThreeInOrder", Setup::Plain, {},
             {s_preLog, s_postLog, s_preThreads, s_postThreads, s_preDisplays, s_postDisplays},
             {"Initialized", "Initialized", "Initialized"}, true, true, "", ""},
            // A skipped logger writes nothing: no file, no stream in its mask.
            {"SkippedLoggerStaysUndefinedAndTheOthersStart", Setup::Plain, {"LogSystem", "", Thrown::Nothing},
             {s_preLog, s_preThreads, s_postThreads, s_preDisplays, s_postDisplays},
             {"Undefined", "Initialized", "Initialized"}, true, false, "", ""},
            {"SkippedThreadManagerStillSetsTheMainThread", Setup::Plain, {"ThreadingSystem", "", Thrown::Nothing},
             {s_preLog, s_postLog, s_preThreads, s_preDisplays, s_postDisplays},
             {"Initialized", "Undefined", "Initialized"}, true, true, "", ""},
            {"SkippedDisplayCache", Setup::Plain, {"DisplayCache", "", Thrown::Nothing},
             {s_preLog, s_postLog, s_preThreads, s_postThreads, s_preDisplays},
             {"Initialized", "Initialized", "Undefined"}, true, true, "", ""},
            // The logger's own error is reported by the error handler, with no log line.
            {"LoggerWithoutAFileStopsTheLaterSystems", Setup::LogFileCannotBeCreated, {},
             {s_preLog},
             {"Undefined", "absent", "absent"}, false, false, "",
             "Exception: Orvia::Exception\n\tMessage: Failed to initialize log file.\n\tCode:    0x0000000200020002\n"},
            // A file-system error is a standard exception: a log line, then the report.
            {"LogFolderThatIsAFileStopsTheLaterSystems", Setup::LogFolderIsARegularFile, {},
             {s_preLog},
             {"Undefined", "absent", "absent"}, false, false, "| System] Error: Exception: filesystem error",
             "Exception: std::exception\n\tMessage: filesystem error"},
            {"FrameworkExceptionIsReportedAsHandled", Setup::Plain, {"", "ThreadingSystem", Thrown::FrameworkException},
             {s_preLog, s_postLog, s_preThreads},
             {"Initialized", "Undefined", "absent"}, false, true,
             // The error handler holds the logger now, so its report line is logged too.
             "| Default] Error: Exception: 'Orvia::Exception' in file",
             "Exception: Orvia::Exception\n\tMessage: Refused by the hook.\n"},
            {"StandardExceptionIsLoggedAndReported", Setup::Plain, {"", "DisplayCache", Thrown::StandardException},
             {s_preLog, s_postLog, s_preThreads, s_postThreads, s_preDisplays},
             {"Initialized", "Initialized", "Undefined"}, true, true,
             "| System] Error: Exception: refused by the hook\n",
             "Exception: std::exception\n\tMessage: refused by the hook\n"},
            {"AnythingElseIsOnlyLogged", Setup::Plain, {"", "DisplayCache", Thrown::SomethingElse},
             {s_preLog, s_postLog, s_preThreads, s_postThreads, s_preDisplays},
             {"Initialized", "Initialized", "Undefined"}, true, true, "| System] Error: Unkown exception.\n", ""},
        };

        TEST_P(InitializeTest, CreatesLoggerThreadManagerAndDisplayCacheInOrder)
        {
            const InitializeCase& initialize = GetParam();
            if (initialize.setup == Setup::LogFileCannotBeCreated)
            {
                // The prefix is the application's name; this one points into a missing folder.
                m_application.m_name = L"missing/OrviaTests";
            }
            // Puts a regular file where the Logs folder belongs.
            if (initialize.setup == Setup::LogFolderIsARegularFile)
            {
                std::filesystem::create_directories(m_userFolder);
                WriteFile((m_userFolder / "Logs").string(), "not a folder");
            }
            m_application.m_plan = initialize.plan;

            const auto [standardOutput, standardError] = Initialize();

            EXPECT_EQ(m_application.m_calls, initialize.calls);
            EXPECT_EQ(States(), initialize.states);
            // m_mainThread is compared with the thread manager's record only in cases where it
            // should be set.
            EXPECT_EQ(m_application.m_mainThread != nullptr, initialize.mainThreadSet);
            if (initialize.mainThreadSet)
            {
                EXPECT_EQ(m_application.m_mainThread, System::Threads::ThreadManager::GetMainThread());
            }
            EXPECT_EQ(System::Error::ErrorHandler::s_instance.m_logger != nullptr,
                      initialize.loggerHandedToErrorHandler);
            if (initialize.loggerHandedToErrorHandler)
            {
                EXPECT_EQ(System::Error::ErrorHandler::s_instance.m_logger, m_application.m_logSystem.get());
            }
            // The logger's configuration is kept by the configuration cache.
            ASSERT_NE(m_application.m_configCache.GetConfig(0xACF97F37), nullptr);
            // Exactly one configuration is cached in every case, even when the logger was skipped
            // or failed, because it is stored before the logger's pre hook runs.
            EXPECT_EQ(m_application.m_configCache.m_configs.size(), 1u);

            if (initialize.standardOutput.empty())
            {
                EXPECT_EQ(standardOutput, "");
            }
            else
            {
                EXPECT_NE(standardOutput.find(initialize.standardOutput), std::string::npos) << standardOutput;
            }
            // A framework exception may reach the log only through the error handler on the
            // Default stream, never as a System-stream line.
            EXPECT_EQ(standardOutput.find("System] Error: Exception: Orvia"), std::string::npos);
            if (initialize.standardError.empty())
            {
                EXPECT_EQ(standardError, "");
            }
            else
            {
                EXPECT_NE(standardError.find(initialize.standardError), std::string::npos) << standardError;
            }

            // A log file exists exactly when the logger ended Initialized; a skipped or failed
            // logger creates none.
            const bool loggerWrites = initialize.states[0] == "Initialized";
            EXPECT_EQ(LogFiles().size(), loggerWrites ? 1u : 0u);
        }

        // Each case is named after its name field, so it shows up as a test of its own.
        INSTANTIATE_TEST_SUITE_P(, InitializeTest, ::testing::ValuesIn(s_initializeCases),
                                 [](const ::testing::TestParamInfo<InitializeCase>& info) { return info.param.name; });

        TEST_F(SystemInitializationTest, ConfigurationSwitchesAStreamToDebugAndEveryContextFollows)
        {
            // System is lowered to Debug and Graphics raised to Error; every other stream keeps
            // Info.
            ASSERT_TRUE(m_application.m_configCache.Load(std::string(
                R"({"settings": [{"name": "LogSystem", "configuration": {"streams": [
                        {"name": "System", "severity": "Debug"}, {"name": "Graphics", "severity": "Error"}]}}]})")));
            Initialize();
            ASSERT_EQ(States()[0], "Initialized");

            CapturedOutput captured;
            ORVIA_LOG(System, Debug, "shown at Debug");
            const std::string standardOutput = captured.Take();
            // Matches the whole line: a timestamp with seven fractional digits ending in Z, then
            // the stream, the severity and the message.
            EXPECT_TRUE(std::regex_match(
                standardOutput,
                std::regex(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}Z \| System\] Debug: shown at Debug\n)")))
                << standardOutput;
            const std::vector<std::filesystem::path> files = LogFiles();
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0], m_application.m_logSystem->GetLogFilePath());
            const std::string content = ReadFile(files[0].string());
            // The same text also ends the log file, so the console and the file receive identical
            // lines.
            EXPECT_EQ(content.substr(content.size() - standardOutput.size()), standardOutput);

            // Every source file's context follows the stream masks, also one registered later.
            System::Log::ContextRegistry::ForEachContext([](System::Log::Context& context) {
                const ID expected = context.stream == StreamID::System     ? ID::Debug
                                    : context.stream == StreamID::Graphics ? ID::Error
                                                                           : ID::Info;
                EXPECT_EQ(context.severity, expected) << static_cast<std::uint32_t>(context.stream);
            });
            // Registered only after Initialize, this context starts at Info and must take Error
            // from the Graphics mask when it is added.
            static System::Log::Context later{StreamID::Graphics, ID::Info};
            System::Log::ContextRegistry::AddContext(later);
            EXPECT_EQ(later.severity, ID::Error);
        }

        class LoggerConfigurationTest : public SystemInitializationTest,
                                        public ::testing::WithParamInterface<const char*>
        {
        };

        // A configuration that gives the logger nothing usable leaves its defaults: Info and up.
        TEST_P(LoggerConfigurationTest, DefaultsStayWithoutAUsableLoggerEntry)
        {
            // A null parameter loads no configuration at all.
            if (GetParam() != nullptr)
            {
                ASSERT_TRUE(m_application.m_configCache.Load(std::string(GetParam())));
            }
            Initialize();
            EXPECT_EQ(States(), (std::array<std::string, 3>{"Initialized", "Initialized", "Initialized"}));

            CapturedOutput captured;
            ORVIA_LOG(System, Debug, "hidden");
            ORVIA_LOG(System, Info, "shown");
            const std::string standardOutput = captured.Take();
            EXPECT_EQ(standardOutput.find("hidden"), std::string::npos);
            EXPECT_NE(standardOutput.find("| System] Info: shown\n"), std::string::npos);
            // The file's own context, on the System stream, stays at Info.
            EXPECT_EQ(macro_logContext.severity, ID::Info);
        }

        // No configuration at all, no settings, a setting for another name, and a LogSystem entry
        // with a key other than streams.
        INSTANTIATE_TEST_SUITE_P(
            , LoggerConfigurationTest,
            ::testing::Values(nullptr, R"({"settings": []})",
                              R"({"settings": [{"name": "Other", "configuration": {"streams": []}}]})",
                              R"({"settings": [{"name": "LogSystem", "configuration": {"levels": []}}]})"));

        TEST_F(SystemInitializationTest, SecondInitializeIsABrokenInvariant)
        {
            // The first call caches the logger's configuration, so the second one finds it already
            // there and asserts.
            EXPECT_DEATH(
                {
                    m_application.Initialize();
                    m_application.Initialize();
                },
                LiteralPattern("Assertion: GetConfig(Config_Type::s_typeID) == nullptr\n\tMessage: Config already "
                               "exists."));
        }

        // A system that has left Undefined before its own start has gone through more than
        // its creation: a successful start must not paper over that.
        TEST_F(SystemInitializationTest, StartOfASystemNoLongerUndefinedIsABrokenInvariant)
        {
            // The hook changes the thread manager's state just before its own start begins.
            m_application.m_plan.threadManagerStartedEarly = true;
            EXPECT_DEATH(m_application.Initialize(),
                         LiteralPattern("Assertion: systemState == ISystem::State::Undefined\n\tMessage: Expected "
                                        "previous state is 'Undefined' state."));
        }
    }
}
