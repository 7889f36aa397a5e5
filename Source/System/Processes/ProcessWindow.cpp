/*
 * Gives the public ProcessWindow queries over the application's X display connection. Each query
 * that needs the display fetches it from the runtime first. With no display it returns the empty
 * answer (window 0, an empty rectangle, false, 0, or `out` unchanged) and never reaches the
 * X-specific member. With a display, the connection is passed by reference to the matching
 * *Platform member.
 */
#include "System/Processes/ProcessWindow.hpp"

#include "System/Log/Log.hpp"
#include "System/Processes/Process.hpp"
#include "System/Runtime/ApplicationAccess.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Processes
{
    namespace
    {
        // The application's connection; these queries never open one of their own.
        ::Display* ApplicationDisplay()
        {
            ::Display** handle = Runtime::GetApplicationDisplay();
            // A missing slot and a null connection inside it both mean there is no display.
            return handle != nullptr ? *handle : nullptr;
        }
    }

    ProcessWindow ProcessWindow::Get(int x, int y)
    {
        ::Display* display = ApplicationDisplay();
        return display != nullptr ? GetHandlePlatform(*display, x, y) : ProcessWindow();
    }

    ProcessWindow ProcessWindow::GetActive()
    {
        ::Display* display = ApplicationDisplay();
        return display != nullptr ? GetActivePlatform(*display) : ProcessWindow();
    }

    ProcessWindow ProcessWindow::Get(const Process&)
    {
        return GetActive();
    }

    ProcessWindow ProcessWindow::Get(const Process& process, unsigned long handle)
    {
        bool found = false;
        ForEachWindow(
            process,
            [&](ProcessWindow& window) {
                // ForEachWindow visits only windows of the process, so a match shows that `handle`
                // belongs to it; the empty filter lets every such window be visited.
                found = window.m_handle == handle;
                return found ? VisitorAction::Stop : VisitorAction::Continue;
            },
            {});
        return found ? ProcessWindow(handle) : ProcessWindow();
    }

    std::uint64_t ProcessWindow::ForEachWindow(const Process& process,
                                               const std::function<VisitorAction(ProcessWindow&)>& visitor,
                                               std::string_view filterName)
    {
        ::Display* display = ApplicationDisplay();
        return display != nullptr
                   ? ForEachWindowPlatform(*display, static_cast<int>(process.GetId()), visitor, filterName)
                   : 0;
    }

    const char* ProcessWindow::GetName(std::string& out) const
    {
        ::Display* display = ApplicationDisplay();
        // Without a display `out` keeps its text, and a pointer into it is returned.
        return display != nullptr ? GetNamePlatform(*display, out) : out.c_str();
    }

    Math::Rectangle ProcessWindow::GetFrame() const
    {
        ::Display* display = ApplicationDisplay();
        return display != nullptr ? GetFramePlatform(*display) : Math::Rectangle();
    }

    ProcessWindow ProcessWindow::GetRootWindow() const
    {
        ::Display* display = ApplicationDisplay();
        return display != nullptr ? GetRootHandlePlatform(*display) : ProcessWindow();
    }

    bool ProcessWindow::IsTopLevel() const
    {
        // GetRootWindow returns the window itself only when its parent is the root, so this is
        // true just for children of the root. A failed query gives handle 0, which never equals a
        // nonzero handle.
        return m_handle != 0 && GetRootWindow().m_handle == m_handle;
    }

    bool ProcessWindow::IsVisible() const
    {
        ::Display* display = ApplicationDisplay();
        return display != nullptr && IsVisiblePlatform(*display);
    }

    unsigned long ProcessWindow::GetProcessId() const
    {
        ::Display* display = ApplicationDisplay();
        // Handle 0 is answered here without asking the server.
        return display != nullptr && m_handle != 0 ? GetProcessIdPlatform(*display) : 0;
    }

    bool ProcessWindow::SetActive()
    {
        ::Display* display = ApplicationDisplay();
        return display != nullptr && SetActivePlatform(*display);
    }
}
