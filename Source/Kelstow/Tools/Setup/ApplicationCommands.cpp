/*
 * The setup tool's commands; each one prints one result document through SetAndPrintReturnCode.
 * The platform and privilege checks print their own refusal and answer false, and a command stops
 * at the first false. The changing commands share RunChange: a platform check, a state read into
 * m_resultValue, success at once when nothing needs doing, and otherwise an elevation check
 * followed by the work. The read-only checks and the fix command set m_resultValue themselves
 * before printing.
 */
#include "Kelstow/Tools/Setup/Application.hpp"

#include "System/Device/Usb/HidOverUsb.hpp"
#include "Kelstow/Tools/Setup/ReturnCodeNames.hpp"
#include "System/FileSystem/Path.hpp"
#include "System/Log/Log.hpp"
#include "System/Processes/Process.hpp"
#include "System/RemoteDesktop/ChildSession.hpp"
#include "System/Utilities/Platform.hpp"
#include "System/Utilities/Service.hpp"

#include <filesystem>
#include <functional>
#include <string>

ORVIA_LOG_CONTEXT(Tessaly);

namespace Orvia::Kelstow::Tools
{
    namespace
    {
        using System::Device::Usb::HidOverUsb;
        using System::RemoteDesktop::ChildSession;
        using System::Utilities::Platform;
        using System::Utilities::Service;

        // Used for status, install, start and stop, and as the base of the executable's file name
        // when installing.
        const std::string s_coreServiceName = "Haldrin";
        constexpr const char* s_coreServiceDescription = "AI powered UI automation service by orvia GmbH.";
        // The execution tool, whose stuck processes the fix command ends.
        constexpr const char* s_executionToolName = "Corrinth";

        // Any status other than Running counts as not running.
        bool IsCoreServiceRunning()
        {
            return Service::GetStatus(s_coreServiceName) == Service::Status::Running;
        }
    }

    // Accepts only Windows newer than 6.1: 6.2 and 10.0 pass, 6.1 is refused as an unsupported
    // version, and any other platform is refused as an unsupported platform.
    bool Application::CheckPlatformWindows(Parameter parameter)
    {
        if (Platform::GetType() != Platform::Type::Windows)
        {
            SetAndPrintReturnCode(parameter, s_returnCodeNameUnsupportedPlatform);
            return false;
        }
        const Platform::Version version = Platform::GetVersion();
        if (version.major > 6 || (version.major == 6 && version.minor > 1))
        {
            return true;
        }
        SetAndPrintReturnCode(parameter, s_returnCodeNameUnsupportedVersion);
        return false;
    }

    bool Application::CheckPlatformLinux(Parameter parameter)
    {
        const Platform::Type type = Platform::GetType();
        // Both X11 and Wayland sessions count as Linux.
        if (type == Platform::Type::LinuxX11 || type == Platform::Type::LinuxWayland)
        {
            return true;
        }
        SetAndPrintReturnCode(parameter, s_returnCodeNameUnsupportedPlatform);
        return false;
    }

    bool Application::CheckPrivilege(Parameter parameter)
    {
        // Only whether the current process already runs elevated decides this; nothing asks for
        // rights.
        if (System::Processes::Process::GetCurrent().IsElevated())
        {
            return true;
        }
        SetAndPrintReturnCode(parameter, s_returnCodeNameMissingRights);
        return false;
    }

    namespace
    {
        // The shape every changing command shares: the state read before acting is the result
        // value; a state that is already the wanted one is a success that needs no rights.
        struct Change
        {
            Parameter parameter;
            // One of the platform checks, called on the given application.
            bool (Application::*checkPlatform)(Parameter);
            std::function<bool()> readState;
            // The state that means the goal is reached: true for enable, install and start, false
            // for their opposites.
            bool done;
            // Does the work; its answer picks Success or Failed.
            std::function<bool()> perform;
            // Whether there is anything to do, when more than the state read decides it.
            std::function<bool()> needsChange = nullptr;
        };

        // Example: enabling HID over USB when it is already on reads true, stores true as the
        // result and prints Success without any rights check. When it is off, an unelevated run
        // prints Missing Rights, which is -2 under the change list.
        void RunChange(Application& application, const Change& change)
        {
            if (!(application.*change.checkPlatform)(change.parameter))
            {
                return;
            }
            const bool state = change.readState();
            application.m_resultValue = state;
            // When needsChange is set, it alone decides, and the state read serves only as the
            // result value.
            if (change.needsChange ? !change.needsChange() : state == change.done)
            {
                application.SetAndPrintReturnCode(change.parameter, s_returnCodeNameSuccess);
                return;
            }
            // Rights are checked only once work is needed, so a goal that is already reached
            // succeeds without elevation.
            if (!application.CheckPrivilege(change.parameter))
            {
                return;
            }
            application.SetAndPrintReturnCode(change.parameter,
                                              change.perform() ? s_returnCodeNameSuccess : s_returnCodeNameFailed);
        }
    }

    // The state read alone decides here, since no needsChange is given, and true counts as done.
    void Application::EnableHidOverUsb()
    {
        RunChange(*this, {Parameter::EnableHidOverUsb, &Application::CheckPlatformLinux, HidOverUsb::IsEnabled, true,
                          HidOverUsb::Enable});
    }

    void Application::DisableHidOverUsb()
    {
        // A gadget that an interrupted Enable left is not enabled, yet Disable removes it.
        RunChange(*this, {Parameter::DisableHidOverUsb, &Application::CheckPlatformLinux, HidOverUsb::IsEnabled, false,
                          HidOverUsb::Disable, HidOverUsb::NeedsDisable});
    }

    // Read-only: the current state becomes the result, and no rights are needed.
    void Application::CheckHidOverUsb()
    {
        if (!CheckPlatformLinux(Parameter::CheckHidOverUsb))
        {
            return;
        }
        m_resultValue = HidOverUsb::IsEnabled();
        SetAndPrintReturnCode(Parameter::CheckHidOverUsb, s_returnCodeNameSuccess);
    }

    void Application::EnableBackgroundAutomation()
    {
        RunChange(*this, {Parameter::EnableBackgroundAutomation, &Application::CheckPlatformWindows,
                          ChildSession::IsEnabled, true, ChildSession::Enable});
    }

    void Application::DisableBackgroundAutomation()
    {
        RunChange(*this, {Parameter::DisableBackgroundAutomation, &Application::CheckPlatformWindows,
                          ChildSession::IsEnabled, false, ChildSession::Disable});
    }

    void Application::CheckBackgroundAutomation()
    {
        if (!CheckPlatformWindows(Parameter::CheckBackgroundAutomation))
        {
            return;
        }
        m_resultValue = ChildSession::IsEnabled();
        SetAndPrintReturnCode(Parameter::CheckBackgroundAutomation, s_returnCodeNameSuccess);
    }

    // Ends every process of the execution tool; the last one visited decides the answer.
    void Application::FixBackgroundAutomation()
    {
        if (!CheckPlatformWindows(Parameter::FixBackgroundAutomation))
        {
            return;
        }
        // Both flags stay false when no process matches, and the command then succeeds with the
        // result false.
        bool stillRunning = false;
        bool ended = false;
        System::Processes::Process::ForEachProcess(
            [&stillRunning, &ended](System::Processes::Process& process)
            {
                process.Terminate();
                stillRunning = process.IsValid();
                ended = !stillRunning;
            },
            System::Processes::Process::GetExecutableName(s_executionToolName));
        // Failed prints without setting m_resultValue, which then keeps its false default.
        if (stillRunning)
        {
            SetAndPrintReturnCode(Parameter::FixBackgroundAutomation, s_returnCodeNameFailed);
            return;
        }
        m_resultValue = ended;
        SetAndPrintReturnCode(Parameter::FixBackgroundAutomation, s_returnCodeNameSuccess);
    }

    void Application::InstallCoreService()
    {
        RunChange(*this, {Parameter::InstallCoreService, &Application::CheckPlatformWindows,
                          [] { return Service::IsInstalled(s_coreServiceName); }, true,
                          [this]
                          {
                              // The executable's file name comes from the service name through
                              // GetExecutableName and is joined to the application directory from
                              // the base application's config cache.
                              const std::filesystem::path executable =
                                  std::filesystem::path(m_configCache.m_applicationDirectory) /
                                  System::Processes::Process::GetExecutableName(s_coreServiceName);
                              return Service::Install(s_coreServiceName, System::FileSystem::Path(executable),
                                                      s_coreServiceDescription);
                          }});
    }

    void Application::UninstallCoreService()
    {
        RunChange(*this, {Parameter::UninstallCoreService, &Application::CheckPlatformWindows,
                          [] { return Service::IsInstalled(s_coreServiceName); }, false,
                          [] { return Service::Uninstall(s_coreServiceName); }});
    }

    // Start and Stop read the running status, not the installed state, so starting a service that
    // is not installed needs rights and then reports whatever Service::Start answers.
    void Application::StartCoreService()
    {
        RunChange(*this, {Parameter::StartCoreService, &Application::CheckPlatformWindows, IsCoreServiceRunning, true,
                          [] { return Service::Start(s_coreServiceName); }});
    }

    void Application::StopCoreService()
    {
        RunChange(*this, {Parameter::StopCoreService, &Application::CheckPlatformWindows, IsCoreServiceRunning, false,
                          [] { return Service::Stop(s_coreServiceName); }});
    }
}
