/*
 * Answers ProcessWindow's queries with Xlib. It reads window properties, walks the window tree
 * with XQueryTree, and follows EWMH for process ids (_NET_WM_PID), the client list
 * (_NET_CLIENT_LIST), titles (_NET_WM_NAME) and activation (_NET_ACTIVE_WINDOW). Each query holds
 * a Desktop::XErrorTrap around the calls that can fail on a window that vanished. Property and
 * TreeNode own the memory Xlib returns, so it is freed on every return path. GetWindowPid and
 * ResolveClientWindow both climb through ParentOf until a property or a list entry matches.
 */
#include "System/Processes/ProcessWindow.hpp"

#include "System/Desktop/PointerQuery.hpp"
#include "System/Desktop/XErrorTrap.hpp"
#include "System/Log/Log.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Processes
{
    namespace
    {
        using Desktop::XErrorTrap;

        // Releases memory that Xlib allocated, which has to go back through XFree and not through
        // delete.
        struct XFreeDeleter
        {
            void operator()(void* data) const
            {
                if (data != nullptr)
                {
                    XFree(data);
                }
            }
        };

        // A property as another client stored it: only `count` items of `format` bits are there,
        // with no terminator to rely on.
        struct Property
        {
            // The buffer that XGetWindowProperty returned.
            std::unique_ptr<unsigned char, XFreeDeleter> data;
            int format = 0;
            // A count of items, not of bytes.
            unsigned long count = 0;

            // Xlib hands out 32-bit items as longs.
            const unsigned long* Items32() const
            {
                // Any other format gives null, so callers check before indexing; with format 32
                // each item occupies a long in memory, even where long is 64 bits.
                return format == 32 ? reinterpret_cast<const unsigned long*>(data.get()) : nullptr;
            }
        };

        // The whole value, whatever its length; the protocol counts in 32-bit units.
        constexpr long s_wholeLength = 0x7FFFFFFF / 4;
        // In 32-bit units, so at most 4096 windows of the root's client list are read.
        constexpr long s_clientListLength = 4096;
        // _NET_ACTIVE_WINDOW source indication: a pager or another tool acting for the user.
        constexpr long s_sourceIndicationTool = 2;

        bool ReadProperty(::Display* display, ::Window window, Atom property, long length, Atom type, Property& out)
        {
            Atom actualType = None;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            // Reads from offset 0 without deleting the property; a given `type` limits the read to
            // that type, while AnyPropertyType takes whatever is stored, and a missing or
            // mismatched property yields no items.
            const int status = XGetWindowProperty(display, window, property, 0, length, False, type, &actualType,
                                                  &out.format, &out.count, &after, &data);
            // Ownership is taken before the status check, so a returned buffer is freed even on
            // failure.
            out.data.reset(data);
            // False for an error status, a missing property or an empty value. `after`, the bytes
            // left unread, is ignored, so a longer value is cut at `length`.
            return status == Success && data != nullptr && out.count > 0;
        }

        bool ReadCardinal(::Display* display, ::Window window, Atom property, unsigned long& out)
        {
            Property value;
            // Reads one 32-bit unit of type CARDINAL; a property of any other format is refused.
            if (!ReadProperty(display, window, property, 1, XA_CARDINAL, value) || value.Items32() == nullptr)
            {
                return false;
            }
            out = value.Items32()[0];
            return true;
        }

        struct TreeNode
        {
            ::Window root = 0;
            ::Window parent = 0;
            // The child array Xlib allocated; it can be null when the window has no children.
            std::unique_ptr<::Window, XFreeDeleter> children;
            unsigned int childCount = 0;
        };

        bool QueryTree(::Display* display, ::Window window, TreeNode& out)
        {
            ::Window* children = nullptr;
            const bool queried = XQueryTree(display, window, &out.root, &out.parent, &children, &out.childCount) != 0;
            out.children.reset(children);
            if (!queried)
            {
                // A failed query reports no children, so a loop over childCount reads none.
                out.childCount = 0;
            }
            return queried;
        }

        // 0 when the query fails or above the root window.
        ::Window ParentOf(::Display* display, ::Window window)
        {
            TreeNode node;
            // The root's parent comes back as 0, so a loop that climbs with ParentOf ends above
            // the root or at the first failed query.
            return QueryTree(display, window, node) ? node.parent : 0;
        }

        bool ReadName(::Display* display, ::Window window, std::string& out)
        {
            // With only_if_exists True, an atom that no client ever interned gives None; no window
            // can then carry the title, and no atom is created.
            const Atom name = XInternAtom(display, "_NET_WM_NAME", True);
            Property value;
            if (name == None || !ReadProperty(display, window, name, s_wholeLength, AnyPropertyType, value) ||
                value.format != 8)
            {
                return false;
            }
            const char* text = reinterpret_cast<const char*>(value.data.get());
            // strnlen bounds the scan by the item count because the data need not be terminated;
            // an embedded NUL ends the title early.
            out.assign(text, strnlen(text, value.count));
            return true;
        }
    }

    int Helpers::GetWindowPid(::Display* display, unsigned long window)
    {
        if (display == nullptr || window == 0)
        {
            return 0;
        }
        // The trap spans the whole climb, during which any ancestor can vanish.
        const XErrorTrap trap(display);
        const Atom pid = XInternAtom(display, "_NET_WM_PID", True);
        if (pid == None)
        {
            return 0;
        }
        // Climbs from the window through its ancestors and stops at the first one that has the
        // property.
        for (::Window current = window; current != 0; current = ParentOf(display, current))
        {
            unsigned long value = 0;
            if (ReadCardinal(display, current, pid, value))
            {
                // The CARDINAL is cast to int; GetProcessIdPlatform treats any non-positive result
                // as no process.
                return static_cast<int>(value);
            }
        }
        return 0;
    }

    bool Helpers::ActivateWindow(::Display* display, unsigned long window)
    {
        if (display == nullptr)
        {
            return false;
        }
        XErrorTrap trap(display);
        // With only_if_exists False the atom is created when needed, so None comes only from a
        // failed request.
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        if (active == None)
        {
            return false;
        }
        unsigned long timestamp = 0;
        const Atom userTime = XInternAtom(display, "_NET_WM_USER_TIME", True);
        // ReadCardinal leaves `timestamp` untouched on failure, so a window without
        // _NET_WM_USER_TIME sends 0.
        if (userTime != None && !ReadCardinal(display, window, userTime, timestamp))
        {
            timestamp = 0;
        }

        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.send_event = True;
        // The message names the target window, and data.l[2], the requestor's currently active
        // window, names the same window.
        event.xclient.window = window;
        event.xclient.message_type = active;
        event.xclient.format = 32;
        event.xclient.data.l[0] = s_sourceIndicationTool;
        event.xclient.data.l[1] = static_cast<long>(timestamp);
        event.xclient.data.l[2] = static_cast<long>(window);
        // Sent to the root window with the substructure masks, so the window manager receives the
        // request instead of the target window.
        const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
        // A nonzero XSendEvent status only means the event was sent; a refusal by the server is
        // seen through the trap.
        return sent != 0 && !trap.Failed();
    }

    unsigned long Helpers::ResolveClientWindow(::Display* display, unsigned long window)
    {
        if (display == nullptr)
        {
            return 0;
        }
        const XErrorTrap trap(display);
        const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        Property clients;
        if (clientList == None ||
            !ReadProperty(display, DefaultRootWindow(display), clientList, s_clientListLength, XA_WINDOW, clients) ||
            clients.Items32() == nullptr)
        {
            return 0;
        }
        const unsigned long* begin = clients.Items32();
        // `count` items of format 32, so `end` lies one past the last listed window.
        const unsigned long* end = begin + clients.count;
        // The focus can sit on a descendant of a client window, so the climb goes upward until a
        // listed window appears.
        for (::Window current = window; current != 0; current = ParentOf(display, current))
        {
            if (std::find(begin, end, current) != end)
            {
                return current;
            }
        }
        return 0;
    }

    ProcessWindow ProcessWindow::GetHandlePlatform(::Display& display, int, int)
    {
        const XErrorTrap trap(&display);
        const Desktop::PointerQuery pointer = Desktop::QueryPointer(&display, DefaultRootWindow(&display));
        // A pointer on another screen gives the empty window.
        if (!pointer.sameScreen)
        {
            return {};
        }
        // The pointer query's child of the root is taken as it is, without resolving it to a
        // listed client.
        return ProcessWindow(pointer.child);
    }

    ProcessWindow ProcessWindow::GetActivePlatform(::Display& display)
    {
        const XErrorTrap trap(&display);
        ::Window focus = None;
        int revertTo = 0;
        XGetInputFocus(&display, &focus, &revertTo);
        // PointerRoot means focus follows the pointer, so there is no single focused window.
        if (focus == None || focus == PointerRoot)
        {
            return {};
        }
        // 0 when neither the focused window nor any of its ancestors is in the client list.
        return ProcessWindow(Helpers::ResolveClientWindow(&display, focus));
    }

    std::uint64_t ProcessWindow::ForEachWindowPlatform(::Display& display, int processId,
                                                       const std::function<VisitorAction(ProcessWindow&)>& visitor,
                                                       std::string_view filterName)
    {
        const XErrorTrap trap(&display);
        // An explicit stack instead of recursion; taking from the back makes the walk depth first.
        std::vector<::Window> pending{DefaultRootWindow(&display)};
        std::uint64_t count = 0;
        while (!pending.empty())
        {
            const ::Window parent = pending.back();
            pending.pop_back();
            TreeNode node;
            if (!QueryTree(&display, parent, node))
            {
                continue;
            }
            for (unsigned int index = 0; index < node.childCount; ++index)
            {
                const ::Window child = node.children.get()[index];
                // The pid lookup climbs ancestors, so a window without its own _NET_WM_PID still
                // matches through an ancestor that has one. Descendants of a matching window
                // therefore match as well.
                if (Helpers::GetWindowPid(&display, child) == processId)
                {
                    std::string name;
                    // The title is read only when a filter is set; a window without a title never
                    // passes a filter.
                    if (filterName.empty() || (ReadName(&display, child, name) && name == filterName))
                    {
                        ProcessWindow window(child);
                        ++count;
                        // The count includes the window on which the visitor stops.
                        if (visitor(window) == VisitorAction::Stop)
                        {
                            return count;
                        }
                    }
                }
                // Every child is descended into, matched or not, because a window that does not
                // match can still hold matching descendants.
                pending.push_back(child);
            }
        }
        return count;
    }

    const char* ProcessWindow::GetNamePlatform(::Display& display, std::string& out) const
    {
        const XErrorTrap trap(&display);
        // A failed read leaves `out` as given; the returned pointer points into `out` and is valid
        // only as long as `out` is unchanged.
        ReadName(&display, m_handle, out);
        return out.c_str();
    }

    Math::Rectangle ProcessWindow::GetFramePlatform(::Display& display) const
    {
        const XErrorTrap trap(&display);
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(&display, m_handle, &attributes))
        {
            return {};
        }
        // Width and height exclude the border, so right and bottom are one past the last inner
        // pixel, relative to the parent. Example: x 10 and width 100 give left 10 and right 110.
        return {attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height};
    }

    ProcessWindow ProcessWindow::GetRootHandlePlatform(::Display& display) const
    {
        const XErrorTrap trap(&display);
        TreeNode node;
        if (!QueryTree(&display, m_handle, node))
        {
            return {};
        }
        // A child of the root answers with itself; any deeper window answers with its immediate
        // parent only.
        return ProcessWindow(node.parent == node.root ? m_handle : node.parent);
    }

    bool ProcessWindow::IsVisiblePlatform(::Display& display) const
    {
        const XErrorTrap trap(&display);
        XWindowAttributes attributes{};
        // IsViewable requires the window and all its ancestors to be mapped; IsUnmapped and
        // IsUnviewable both give false.
        return XGetWindowAttributes(&display, m_handle, &attributes) && attributes.map_state == IsViewable;
    }

    unsigned long ProcessWindow::GetProcessIdPlatform(::Display& display) const
    {
        const int pid = Helpers::GetWindowPid(&display, m_handle);
        // Non-positive pids map to 0, the no-process answer.
        return pid > 0 ? static_cast<unsigned long>(pid) : 0;
    }

    bool ProcessWindow::SetActivePlatform(::Display& display)
    {
        XErrorTrap trap(&display);
        // RevertToParent hands focus to the parent if this window later becomes unviewable; a
        // refusal of this request is seen only through the trap.
        XSetInputFocus(&display, m_handle, RevertToParent, CurrentTime);
        if (!Helpers::ActivateWindow(&display, m_handle))
        {
            return false;
        }
        // Waits for the focus request too: a window that vanished or is not viewable refuses it.
        return !trap.Failed();
    }
}
