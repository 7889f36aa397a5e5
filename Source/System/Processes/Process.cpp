/*
 * Gives the platform-neutral face of Process. Most public methods forward straight to a matching
 * *Platform member, while Get, GetCurrent, GetActive, SetActive and TerminateAll combine other
 * calls. Get turns an id that fails IsValid into the empty process, and GetCurrent and GetActive
 * both go through Get.
 */
#include "System/Processes/Process.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Processes/ProcessWindow.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Processes
{
    bool Process::IsValid() const
    {
        return IsValidPlatform();
    }

    Process Process::Get(unsigned long id)
    {
        const Process process(id);
        return process.IsValid() ? process : Process();
    }

    Process Process::GetCurrent()
    {
        return Get(GetProcessIdPlatform());
    }

    Process Process::GetActive()
    {
        // The process is taken from the focused client window's process id.
        return Get(ProcessWindow::GetActive().GetProcessId());
    }

    bool Process::SetActive()
    {
        // On X the window is the active client window rather than one looked up for this process;
        // a 0 handle gives false without sending any request.
        ProcessWindow window = ProcessWindow::Get(*this);
        return window.GetHandle() != 0 && window.SetActive();
    }

    const char* Process::GetName(std::string& out) const
    {
        return GetNamePlatform(out);
    }

    std::string Process::GetExecutableName(std::string_view name)
    {
        return GetExecutableNamePlatform(name);
    }

    std::string& Process::EscapeArgument(std::string& argument)
    {
        return EscapeArgumentPlatform(argument);
    }

    Process Process::Start(const FileSystem::Path& executable, const std::vector<std::string>& arguments)
    {
        return StartPlatform(executable, arguments);
    }

    void Process::Terminate()
    {
        TerminatePlatform();
    }

    bool Process::TerminateAll(std::string_view filterName)
    {
        ORVIA_ASSERT(!filterName.empty(), "Parameter 'filterName' must be non-null and non-empty.");
        // True only when ForEachProcess reports a nonzero count.
        return ForEachProcess([](Process& process) { process.Terminate(); }, filterName) != 0;
    }

    std::uint64_t Process::ForEachProcess(const std::function<void(Process&)>& visitor, std::string_view filterName)
    {
        return ForEachProcessPlatform(visitor, filterName);
    }

    bool Process::IsElevated() const
    {
        return IsElevatedPlatform();
    }
}
