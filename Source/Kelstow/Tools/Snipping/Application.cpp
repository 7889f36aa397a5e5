/*
 * Sets up the snipping tool's single process-wide instance and takes a run from the command line
 * to RunSnipping: return codes are registered, options described and parsed, and help, the
 * return-code table and a permission request are handled first. Main then validates the options,
 * loads any configuration, stores the options in members and starts the run. Each failing step
 * before the run prints the wrong-parameters code and stops there. Once the logger system is
 * initialized, the version and log file path are logged.
 */
#include "Kelstow/Tools/Snipping/Application.hpp"

#include "Kelstow/Tools/Entry/ProgramEntry.hpp"
#include "Kelstow/Tools/Snipping/AnnotationFile.hpp"
#include "Kelstow/Tools/Snipping/Parameter.hpp"
#include "Kelstow/Tools/Snipping/ReturnCodeNames.hpp"
#include "System/Desktop/Permissions.hpp"
#include "System/Desktop/ReturnCodes.hpp"
#include "System/FileSystem/Path.hpp"
#include "System/Log/Log.hpp"
#include "System/Processes/Parameters.hpp"
#include "System/Threads/Sleep.hpp"

#include <limits>
#include <string>

ORVIA_LOG_CONTEXT(Pallwick);

namespace Orvia::Kelstow::Tools
{
    namespace Helpers
    {
    namespace
    {
        bool IsSpace(char character)
        {
            // Space and tab through carriage return (tab, newline, vertical tab, form feed,
            // return), as in the C locale. Taking a plain char, it never meets the negative-value
            // problem of std::isspace.
            return character == ' ' || (character >= '\t' && character <= '\r');
        }

        // Reads a leading base-10 integer as strtol does (white space, a sign, digits; "250ms" is
        // 250) and takes it only when the 32-bit millisecond member can hold it: a wait nobody
        // asked for is worse than a clear refusal.
        bool ReadDelay(std::string_view text, std::uint32_t& delay)
        {
            std::size_t index = 0;
            while (index < text.size() && IsSpace(text[index]))
            {
                ++index;
            }
            bool negative = false;
            if (index < text.size() && (text[index] == '+' || text[index] == '-'))
            {
                negative = text[index] == '-';
                ++index;
            }
            const std::size_t firstDigit = index;
            std::uint64_t value = 0;
            for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index)
            {
                value = value * 10 + static_cast<std::uint64_t>(text[index] - '0');
                // Checked after every digit, so value is at most 4294967295 * 10 + 9 before this
                // test and the 64-bit sum cannot wrap. For example, "4294967296" fails on its last
                // digit.
                if (value > std::numeric_limits<std::uint32_t>::max())
                {
                    return false;
                }
            }
            // No digits at all ("", "ms", a bare "-") is refused. "-0" is taken as 0, while "-5"
            // is refused.
            if (index == firstDigit || (negative && value != 0))
            {
                return false;
            }
            delay = static_cast<std::uint32_t>(value);
            return true;
        }
    }
    }

    // The one instance, in static storage; its constructor hands L"Pallwick" to the base
    // application.
    Application Application::s_instance;

    Application::Application() : System::Runtime::Application(L"Pallwick")
    {
    }

    Application::~Application() = default;

    void Application::DefineReturnCodes()
    {
        System::Desktop::ReturnCodes& returnCodes = System::Desktop::ReturnCodes::GetInstance();
        // The table is the process's: a later run in the same process finds it made, and adding
        // the codes again would list each of them twice.
        if (!returnCodes.AddParameter(static_cast<std::uint32_t>(Parameter::None), "None"))
        {
            return;
        }
        // As signed 32-bit values these codes are -1 down to -7. The names from ReturnCodeNames
        // are what SetAndPrintReturnCode later picks them by.
        returnCodes.AddReturnCodes(static_cast<std::uint32_t>(Parameter::None),
                                   {{0, s_returnCodeNameSuccess},
                                    {0xFFFFFFFF, s_returnCodeNameWrongParameters},
                                    {0xFFFFFFFE, s_returnCodeNameFailedToLoadFile},
                                    {0xFFFFFFFD, s_returnCodeNameFailedSystemInitialization},
                                    {0xFFFFFFFC, s_returnCodeNameFailedWindowCreation},
                                    {0xFFFFFFFB, s_returnCodeNameFailedRenderInitialization},
                                    {0xFFFFFFFA, s_returnCodeNameFailedToSaveFile},
                                    {0xFFFFFFF9, s_returnCodeNameFailedToCaptureDisplay}});
    }

    void Application::DefineParameters(System::Processes::Parameters& parameters)
    {
        // Help, ShowReturnCodes and Permission are the three descriptions whose third argument is
        // false; Main deals with each before IsValid is checked.
        parameters.AddDescription(Parameter::OutDirectory, false, true, "OutDirectory", "o",
                                  "Sets the snip output directory", "");
        parameters.AddDescription(Parameter::OutFileType, false, true, "OutFileType", "t",
                                  "Defines the output file format", "png");
        parameters.AddDescription(Parameter::OneShot, false, true, "OneShot", "s", "Stops snipping after first snip",
                                  "False");
        parameters.AddDescription(Parameter::KeepMask, false, true, "KeepMask", "k",
                                  "If true, pixels outside selection mask are not cleared", "False");
        parameters.AddDescription(Parameter::Delay, false, true, "Delay", "d", "Delay in ms before screenshot is taken",
                                  "0");
        parameters.AddDescription(Parameter::Annotate, false, true, "Annotate", "a", "Enables annotation mode", "False");
        parameters.AddDescription(Parameter::File, false, true, "File", "f", "Load the display capture from a file", "");
        parameters.AddDescription(Parameter::ShowReturnCodes, false, false, "ShowReturnCodes", "src",
                                  "Prints the return codes as a JSON formatted list", "");
        parameters.AddDescription(Parameter::ConfigFile, false, true, "ConfigFile", "c",
                                  "Loads the configuration from specified file", "");
        parameters.AddDescription(Parameter::ConfigJson, false, true, "ConfigJson", "cj",
                                  "Loads the specified configuration", "");
        parameters.AddDescription(Parameter::Permission, false, false, "Permission", "p",
                                  "Request necessary permission and exits", "");
        parameters.AddDescription(Parameter::Help, false, false, "Help", "h", "Prints this help", "");
    }

    void Application::Main(const System::Runtime::ApplicationParameters& applicationParameters)
    {
        // Registered first, so that every SetAndPrintReturnCode below, including the one for
        // missing parameters, finds its name in the table.
        DefineReturnCodes();
        if (applicationParameters.m_parameters == nullptr)
        {
            SetAndPrintReturnCode(s_returnCodeNameWrongParameters);
            return;
        }
        System::Processes::Parameters& parameters = *applicationParameters.m_parameters;
        DefineParameters(parameters);
        if (parameters.Parse() != System::Processes::Parameters::Success)
        {
            SetAndPrintReturnCode(s_returnCodeNameWrongParameters);
            return;
        }
        // Help and the return-code table end Main without setting a return code, whatever IsValid
        // would say about the other options.
        if (parameters.Has(Parameter::Help))
        {
            Entry::PrintHelp();
            return;
        }
        if (parameters.Has(Parameter::ShowReturnCodes))
        {
            Entry::PrintReturnCodeTable();
            return;
        }
        if (parameters.Has(Parameter::Permission))
        {
            const auto flags = System::Types::EnumFlags<System::Desktop::PermissionType>::FromValue(0x1 | 0x8);
            // A refused request pauses, then ends Main without setting a return code.
            if (!System::Desktop::Permissions::CheckAndRequest(flags))
            {
                System::Thread::Sleep(1000.0);
                return;
            }
        }
        if (!parameters.IsValid())
        {
            SetAndPrintReturnCode(s_returnCodeNameWrongParameters);
            return;
        }
        // Done before the run because CreateOutputDirectory builds the default output folder from
        // the configuration's user folder.
        LoadConfiguration(parameters);
        if (!StoreOptions(parameters))
        {
            SetAndPrintReturnCode(s_returnCodeNameWrongParameters);
            return;
        }
        RunSnipping();
    }

    // Either configuration is optional: one that cannot be loaded leaves the defaults in force.
    void Application::LoadConfiguration(const System::Processes::Parameters& parameters)
    {
        // When both are given, ConfigJson is used and ConfigFile is ignored.
        if (parameters.Has(Parameter::ConfigJson))
        {
            m_configCache.Load(parameters.GetValue(Parameter::ConfigJson));
        }
        else if (parameters.Has(Parameter::ConfigFile))
        {
            m_configCache.Load(System::FileSystem::Path(parameters.GetValue(Parameter::ConfigFile)));
        }
    }

    bool Application::StoreOptions(const System::Processes::Parameters& parameters)
    {
        m_outDirectory = parameters.GetValue(Parameter::OutDirectory);
        // Only a lower-case b selects BMP ("bmp", "b", "bitmap"); anything else stays PNG.
        const std::string& fileType = parameters.GetValue(Parameter::OutFileType);
        // Both texts are four bytes with their terminator, exactly sizeof(m_fileType), so the
        // array stays terminated. For example, "bmp" or "b" gives "bmp", while "BMP" or "" gives
        // "png".
        std::copy_n(!fileType.empty() && fileType.front() == 'b' ? "bmp" : "png", sizeof(m_fileType), m_fileType);
        m_oneShot = parameters.IsEnabled(Parameter::OneShot);
        m_keepMask = parameters.IsEnabled(Parameter::KeepMask);
        // Options read before this point stay stored on failure, but Main then ends with the
        // wrong-parameters code, so the run never uses them.
        if (!Helpers::ReadDelay(parameters.GetValue(Parameter::Delay), m_delay))
        {
            return false;
        }
        m_annotate = parameters.IsEnabled(Parameter::Annotate);
        // An empty value means no file: RunSnipping loads a capture from m_file only when it is
        // not empty.
        m_file = parameters.GetValue(Parameter::File);
        return true;
    }

    void Application::SetAndPrintReturnCode(std::string_view name)
    {
        // Every code of this tool is filed under Parameter::None, the one parameter
        // DefineReturnCodes registers.
        Entry::SetAndPrintReturnCode(static_cast<std::uint32_t>(Parameter::None), name);
    }

    // Deliberately does not call the base hook: the error handler never gets the logger and
    // reports to standard error and its dump file only.
    void Application::OnPostSystemInitialization(System::Runtime::Application&,
                                                 System::Runtime::PostSystemInitializationEvent& event)
    {
        // Events without a system or for any other system are ignored. The type check is what
        // makes the static_cast below valid.
        if (event.m_system == nullptr || event.m_system->GetTypeID() != System::Log::Logger::s_typeID)
        {
            return;
        }
        // Read once as text so it can be both tested for emptiness and logged.
        const std::string logFilePath = static_cast<System::Log::Logger*>(event.m_system)->GetLogFilePath().string();
        ORVIA_LOG(Pallwick, Always, "v", s_version, " Preview started.");
        if (logFilePath.empty())
        {
            ORVIA_LOG(Pallwick, Always, "No log file: the log goes to standard output only.");
        }
        else
        {
            ORVIA_LOG(Pallwick, Always, "Using '", logFilePath, "'.");
        }
    }
}
