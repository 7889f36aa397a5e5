/*
 * Runs the setup tool's command line: Main defines the return-code table and the options, parses
 * and validates them, then prints help or the code table, or runs exactly one command. Every
 * command and every refusal ends in SetAndPrintReturnCode, which sets the exit code and prints one
 * JSON document. While that document is built, OnDataCallback adds m_resultValue under a key
 * chosen by the parameter. The commands themselves, in ApplicationCommands.cpp and
 * ApplicationOpenGl.cpp, report through the same path.
 */
#include "Kelstow/Tools/Setup/Application.hpp"

#include "Kelstow/Tools/Entry/ProgramEntry.hpp"
#include "Kelstow/Tools/Setup/ReturnCodeNames.hpp"
#include "System/Environment/DirectoryCache.hpp"
#include "System/Log/Log.hpp"
#include "System/Processes/Parameters.hpp"

#include <utility>
#include <vector>

ORVIA_LOG_CONTEXT(Tessaly);

namespace Orvia::Kelstow::Tools
{
    namespace
    {
        // The data keys are compared by address: each is one constant.
        constexpr char s_dataKeyPrevious[] = "previous";
        constexpr char s_dataKeyValue[] = "value";
        constexpr char s_dataKeyVersion[] = "version";

        using CodeList = std::vector<std::pair<std::int32_t, std::string_view>>;

        // Ties a parameter to its name in the code table and to its list of codes. The list is
        // held by reference, so an entry must not outlive the lists defined in DefineReturnCodes.
        struct ParameterCodes
        {
            Parameter id;
            std::string_view name;
            const CodeList& codes;
        };

        // Parameter is a 64-bit enum, while the return-code calls take 32-bit ids; every value
        // from 0 to 14 fits.
        std::uint32_t ToId(Parameter parameter)
        {
            return static_cast<std::uint32_t>(parameter);
        }
    }

    // The one instance of the tool, built during static initialization.
    Application Application::s_instance;

    Application::Application() : System::Runtime::Application(L"Tessaly")
    {
    }

    Application::~Application() = default;

    // Registers every parameter with its codes in the return-code singleton, then the data
    // callback. This has to come before any SetAndPrintReturnCode, since codes are found by
    // parameter and name.
    void Application::DefineReturnCodes()
    {
        // Codes are signed: 0 is success, 1 is a failed attempt, and negative values are the cases
        // where a command could not run. The same name may have another number under another
        // parameter: Missing Rights is -3 for background automation but -2 in the change list.
        const CodeList none = {{0, s_returnCodeNameSuccess}, {-1, s_returnCodeNameWrongParameters}, {-2, "Setup Failed"}};
        const CodeList backgroundAutomation = {{0, s_returnCodeNameSuccess},
                                               {1, s_returnCodeNameFailed},
                                               {-1, s_returnCodeNameUnsupportedPlatform},
                                               {-2, s_returnCodeNameUnsupportedVersion},
                                               {-3, s_returnCodeNameMissingRights}};
        const CodeList checkBackgroundAutomation = {{0, s_returnCodeNameSuccess},
                                                    {-1, s_returnCodeNameUnsupportedPlatform},
                                                    {-2, s_returnCodeNameUnsupportedVersion}};
        const CodeList successOrFailure = {
            {0, s_returnCodeNameSuccess}, {1, s_returnCodeNameFailed}, {-1, s_returnCodeNameUnsupportedPlatform}};
        // For the read-only HID over USB check, which has no Failed and no rights codes.
        const CodeList check = {{0, s_returnCodeNameSuccess}, {-1, s_returnCodeNameUnsupportedPlatform}};
        const CodeList change = {{0, s_returnCodeNameSuccess},
                                 {1, s_returnCodeNameFailed},
                                 {-1, s_returnCodeNameUnsupportedPlatform},
                                 {-2, s_returnCodeNameMissingRights}};

        // The order of the code table document.
        const ParameterCodes table[] = {
            {Parameter::None, "None", none},
            {Parameter::EnableBackgroundAutomation, "EnableBackgroundAutomation", backgroundAutomation},
            {Parameter::DisableBackgroundAutomation, "DisableBackgroundAutomation", backgroundAutomation},
            {Parameter::CheckBackgroundAutomation, "CheckBackgroundAutomation", checkBackgroundAutomation},
            {Parameter::FixBackgroundAutomation, "FixBackgroundAutomation", successOrFailure},
            {Parameter::CheckOpenGL, "CheckOpenGL", successOrFailure},
            {Parameter::CheckHidOverUsb, "CheckHidOverUsb", check},
            {Parameter::EnableHidOverUsb, "EnableHidOverUsb", change},
            {Parameter::DisableHidOverUsb, "DisableHidOverUsb", change},
            {Parameter::InstallCoreService, "InstallCoreService", change},
            {Parameter::UninstallCoreService, "UninstallCoreService", change},
            {Parameter::StartCoreService, "StartCoreService", change},
            {Parameter::StopCoreService, "StopCoreService", change},
        };

        // Each parameter is added before its own codes, which follow in list order.
        System::Desktop::ReturnCodes& returnCodes = System::Desktop::ReturnCodes::GetInstance();
        for (const ParameterCodes& parameter : table)
        {
            returnCodes.AddParameter(ToId(parameter.id), parameter.name);
            for (const auto& [code, name] : parameter.codes)
            {
                returnCodes.AddReturnCode(ToId(parameter.id), code, name);
            }
        }
        // The callback holds this application, so it may only run while the application lives;
        // here that is s_instance, which is alive for the whole run.
        returnCodes.AddDataCallback([application = this](std::uint32_t parameter, std::int32_t code,
                                                         System::Desktop::ReturnCodes::DataMap& data)
                                    { return application->OnDataCallback(parameter, code, data); });
    }

    // Registers each option with its long name, short name and help text, all in the same form.
    // ShowReturnCodes and Help are options only: they have no entry in the code table.
    void Application::DefineParameters(System::Processes::Parameters& parameters)
    {
        const auto addSwitch = [&parameters](Parameter id, const char* longName, const char* shortName,
                                             const char* description)
        { parameters.AddDescription(id, false, false, longName, shortName, description, ""); };
        addSwitch(Parameter::EnableBackgroundAutomation, "EnableBackgroundAutomation", "eba",
                  "Enables the background automation and returns success");
        addSwitch(Parameter::DisableBackgroundAutomation, "DisableBackgroundAutomation", "dba",
                  "Disables the background automation and returns success");
        addSwitch(Parameter::CheckBackgroundAutomation, "CheckBackgroundAutomation", "cba",
                  "Returns whether the background automation is enabled or not");
        addSwitch(Parameter::FixBackgroundAutomation, "FixBackgroundAutomation", "fba",
                  "Tries to fix the background automation setup and returns success");
        addSwitch(Parameter::CheckOpenGL, "CheckOpenGL", "cgl", "Checks whether the required OpenGL version is available");
        addSwitch(Parameter::EnableHidOverUsb, "EnableHidOverUsb", "ehu", "Enables HID over USB and returns success");
        addSwitch(Parameter::DisableHidOverUsb, "DisableHidOverUsb", "dhu", "Disables HID over USB and returns success");
        addSwitch(Parameter::CheckHidOverUsb, "CheckHidOverUsb", "chu", "Returns whether HID over USB is enabled or not");
        addSwitch(Parameter::InstallCoreService, "InstallCoreService", "ics", "Installs the core service");
        addSwitch(Parameter::UninstallCoreService, "UninstallCoreService", "ucs", "Uninstalls the core service");
        addSwitch(Parameter::StartCoreService, "StartCoreService", "scs", "Starts the core service, if it is intalled");
        addSwitch(Parameter::StopCoreService, "StopCoreService", "tcs", "Stops the core service, if it is running");
        addSwitch(Parameter::ShowReturnCodes, "ShowReturnCodes", "src", "Prints the return codes as a JSON formatted list");
        addSwitch(Parameter::Help, "Help", "h", "Prints this help");
    }

    // Defines the codes first, since each refusal below prints through them.
    void Application::Main(const System::Runtime::ApplicationParameters& applicationParameters)
    {
        DefineReturnCodes();
        if (applicationParameters.m_parameters == nullptr)
        {
            // Without parameters there is nothing to parse, so the run ends with -1, Wrong
            // Parameter(s) under None.
            SetAndPrintReturnCode(Parameter::None, s_returnCodeNameWrongParameters);
            return;
        }
        System::Processes::Parameters& parameters = *applicationParameters.m_parameters;
        DefineParameters(parameters);
        if (parameters.Parse() != System::Processes::Parameters::Success)
        {
            SetAndPrintReturnCode(Parameter::None, s_returnCodeNameWrongParameters);
            return;
        }
        // Help comes before every other option, and a call without options shows help instead of
        // an error. ShowReturnCodes comes next, so Help given together with it prints only the
        // help.
        if (parameters.Has(Parameter::Help) || parameters.GetCount() == 0)
        {
            Entry::PrintHelp();
            return;
        }
        if (parameters.Has(Parameter::ShowReturnCodes))
        {
            Entry::PrintReturnCodeTable();
            return;
        }
        // Validity is checked only after Help and ShowReturnCodes, so those two still print when
        // they are given beside invalid options.
        if (!parameters.IsValid())
        {
            SetAndPrintReturnCode(Parameter::None, s_returnCodeNameWrongParameters);
            return;
        }
        // Without HOME the command runs all the same.
        System::Environment::DirectoryCache::Initialize();
        RunCommand(parameters);
    }

    // Exactly one command runs: the first of this order whose option is given.
    void Application::RunCommand(const System::Processes::Parameters& parameters)
    {
        // The order sets priority: given both CheckBackgroundAutomation and
        // EnableBackgroundAutomation, only the check runs. Each command takes no arguments and
        // prints its own result.
        const std::pair<Parameter, void (Application::*)()> commands[] = {
            {Parameter::CheckBackgroundAutomation, &Application::CheckBackgroundAutomation},
            {Parameter::DisableBackgroundAutomation, &Application::DisableBackgroundAutomation},
            {Parameter::EnableBackgroundAutomation, &Application::EnableBackgroundAutomation},
            {Parameter::FixBackgroundAutomation, &Application::FixBackgroundAutomation},
            {Parameter::CheckOpenGL, &Application::CheckOpenGL},
            {Parameter::CheckHidOverUsb, &Application::CheckHidOverUsb},
            {Parameter::DisableHidOverUsb, &Application::DisableHidOverUsb},
            {Parameter::EnableHidOverUsb, &Application::EnableHidOverUsb},
            {Parameter::InstallCoreService, &Application::InstallCoreService},
            {Parameter::UninstallCoreService, &Application::UninstallCoreService},
            {Parameter::StartCoreService, &Application::StartCoreService},
            {Parameter::StopCoreService, &Application::StopCoreService},
        };
        for (const auto& [parameter, command] : commands)
        {
            if (parameters.Has(parameter))
            {
                (this->*command)();
                return;
            }
        }
    }

    // Converts the parameter to its 32-bit id; the shared entry step then looks the name up under
    // it.
    void Application::SetAndPrintReturnCode(Parameter parameter, std::string_view name)
    {
        Entry::SetAndPrintReturnCode(ToId(parameter), name);
    }

    // Answers whether data was added. The key says what m_resultValue holds: the state before a
    // change (previous), the state read (value), or the driver's version text (version). The code
    // argument is ignored, so whatever the code, the document carries m_resultValue, which stays
    // false when the command never set it.
    bool Application::OnDataCallback(std::uint32_t parameter, std::int32_t, System::Desktop::ReturnCodes::DataMap& data)
    {
        const char* key = nullptr;
        switch (static_cast<Parameter>(parameter))
        {
        case Parameter::EnableBackgroundAutomation:
        case Parameter::DisableBackgroundAutomation:
        case Parameter::EnableHidOverUsb:
        case Parameter::DisableHidOverUsb:
        case Parameter::InstallCoreService:
        case Parameter::UninstallCoreService:
        case Parameter::StartCoreService:
        case Parameter::StopCoreService:
            key = s_dataKeyPrevious;
            break;
        case Parameter::CheckBackgroundAutomation:
        case Parameter::FixBackgroundAutomation:
        case Parameter::CheckHidOverUsb:
            key = s_dataKeyValue;
            break;
        case Parameter::CheckOpenGL:
            key = s_dataKeyVersion;
            break;
        default:
            // The command line's own documents carry no data.
            return false;
        }
        // try_emplace leaves a key that is already in the map untouched.
        data.try_emplace(key, m_resultValue);
        return true;
    }
}
