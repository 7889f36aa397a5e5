#pragma once

#include "System/NativeDisplay.hpp"
#include "System/Math/Rectangle.hpp"
#include "System/VisitorAction.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Orvia::System::Processes
{
    class Process;

    // An X window of some process, named by its window id; 0 means none. It answers through
    // the window manager's conventions (EWMH) and the application's display connection. A
    // window can vanish at any time: every query then gives its empty answer.
    class ProcessWindow
    {
    public:
        ProcessWindow() = default;
        ProcessWindow(unsigned long handle) : m_handle(handle) {}

        unsigned long GetHandle() const { return m_handle; }

        // The top-level window under the pointer; the coordinates are not used on X.
        static ProcessWindow Get(int x, int y);
        // The managed client window that holds the input focus.
        static ProcessWindow GetActive();
        // The active client window; on X it is not limited to the process's windows.
        static ProcessWindow Get(const Process& process);
        // `handle` when it is a window of the process, else none.
        static ProcessWindow Get(const Process& process, unsigned long handle);
        // Visits the process's windows (those carrying its id, and their descendants), depth
        // first; only those with this exact title when `filterName` is not empty. Returns the
        // number of visits.
        static std::uint64_t ForEachWindow(const Process& process,
                                           const std::function<VisitorAction(ProcessWindow&)>& visitor,
                                           std::string_view filterName);

        // The window's title (_NET_WM_NAME) into `out`; unchanged when there is none.
        const char* GetName(std::string& out) const;
        // Relative to the parent, without the border; empty when the window is gone.
        Math::Rectangle GetFrame() const;
        // The window itself when it is a child of the root window, else its parent.
        ProcessWindow GetRootWindow() const;
        bool IsTopLevel() const;
        // Mapped together with all its ancestors.
        bool IsVisible() const;
        unsigned long GetProcessId() const;
        // Takes the input focus and asks the window manager to activate the window. False
        // when the request could not be sent or the server refused one of them (the window
        // is gone, or not viewable).
        bool SetActive();

    private:
        static ProcessWindow GetHandlePlatform(::Display& display, int x, int y);
        static ProcessWindow GetActivePlatform(::Display& display);
        static std::uint64_t ForEachWindowPlatform(::Display& display, int processId,
                                                   const std::function<VisitorAction(ProcessWindow&)>& visitor,
                                                   std::string_view filterName);
        const char* GetNamePlatform(::Display& display, std::string& out) const;
        Math::Rectangle GetFramePlatform(::Display& display) const;
        ProcessWindow GetRootHandlePlatform(::Display& display) const;
        bool IsVisiblePlatform(::Display& display) const;
        unsigned long GetProcessIdPlatform(::Display& display) const;
        bool SetActivePlatform(::Display& display);

        unsigned long m_handle = 0;
    };

    // The X work that the window queries share; each survives windows that vanish.
    namespace Helpers
    {
        // The _NET_WM_PID of the window or of its nearest ancestor that has one; 0 when none.
        int GetWindowPid(::Display* display, unsigned long window);
        // Sends the window manager a _NET_ACTIVE_WINDOW request for the window.
        bool ActivateWindow(::Display* display, unsigned long window);
        // The window, or its nearest ancestor, that _NET_CLIENT_LIST lists; 0 when none.
        unsigned long ResolveClientWindow(::Display* display, unsigned long window);
    }
}
