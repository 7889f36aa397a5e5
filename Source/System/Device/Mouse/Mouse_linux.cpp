#include "System/Device/Mouse/Mouse.hpp"

#include "System/Desktop/PointerQuery.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"
#include "System/Threads/Sleep.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Mouse
{
    namespace
    {
        // The display for one operation: the application's, or, when the application holds
        // no pointer to a display handle, a connection of its own that closes with the object.
        class MouseConnection
        {
        public:
            MouseConnection()
            {
                ::Display** handle = Runtime::GetApplicationDisplay();
                if (handle == nullptr)
                {
                    m_display = XOpenDisplay(nullptr);
                    m_owned = m_display != nullptr;
                }
                else
                {
                    m_display = *handle;
                }
            }

            ~MouseConnection()
            {
                if (m_owned)
                {
                    XCloseDisplay(m_display);
                }
            }

            MouseConnection(const MouseConnection&) = delete;
            MouseConnection& operator=(const MouseConnection&) = delete;

            ::Display* Get() const { return m_display; }

        private:
            ::Display* m_display = nullptr;
            bool m_owned = false;
        };

        void RequireTestExtension(::Display& display)
        {
            // Buttons and wheel steps have no fallback without XTest.
            if (!Helpers::X11HasTestExtension(display))
            {
                ORVIA_ASSERT(false, "Implementation is missing.");
            }
        }

        void PauseBetweenEvents(::Display* display)
        {
            // Flushed first: a pause between events that wait together in Xlib's buffer would
            // not separate them on the server.
            XFlush(display);
            Thread::Sleep(static_cast<double>(Mouse::GetDelay()));
        }

        void SendButton(::Display* display, unsigned xButton, bool press)
        {
            XTestFakeButtonEvent(display, xButton, press ? True : False, CurrentTime);
        }
    }

    bool Helpers::X11HasTestExtension(::Display& display)
    {
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        return XTestQueryExtension(&display, &eventBase, &errorBase, &major, &minor) == True;
    }

    void Mouse::SetPositionPlatform(AbsolutePosition position)
    {
        const MouseConnection connection;
        ::Display* display = connection.Get();
        if (display == nullptr)
        {
            return;
        }
        if (Helpers::X11HasTestExtension(*display))
        {
            // Not flushed: on the application's connection it leaves with the next flush of the
            // event pump; an own connection flushes when it closes.
            XTestFakeMotionEvent(display, -1, position.x, position.y, CurrentTime);
            return;
        }
        const ::Window root = DefaultRootWindow(display);
        XWarpPointer(display, root, root, 0, 0, 0, 0, position.x, position.y);
        XFlush(display);
    }

    bool Mouse::GetCurrentPositionPlatform(AbsolutePosition& out)
    {
        const MouseConnection connection;
        ::Display* display = connection.Get();
        if (display == nullptr)
        {
            return false;
        }
        // The answer counts even when the pointer is on another screen: the root
        // coordinates are then those of that screen.
        const Desktop::PointerQuery pointer = Desktop::QueryPointer(display, DefaultRootWindow(display));
        out = {pointer.rootX, pointer.rootY};
        return true;
    }

    unsigned Mouse::ButtonEventPlatform(unsigned xButton, bool press, bool release, unsigned count)
    {
        const MouseConnection connection;
        ::Display* display = connection.Get();
        if (display == nullptr)
        {
            return 0;
        }
        RequireTestExtension(*display);
        if ((!press && !release) || count == 0)
        {
            XSync(display, False);
            return 0;
        }
        for (unsigned index = 0; index < count; ++index)
        {
            if (index != 0)
            {
                PauseBetweenEvents(display);
            }
            if (press && release)
            {
                SendButton(display, xButton, true);
                PauseBetweenEvents(display);
                SendButton(display, xButton, false);
            }
            else
            {
                SendButton(display, xButton, press);
            }
        }
        XSync(display, False);
        return count;
    }

    void Mouse::ScrollPlatform(unsigned xButton, unsigned steps)
    {
        const MouseConnection connection;
        ::Display* display = connection.Get();
        if (display == nullptr)
        {
            return;
        }
        RequireTestExtension(*display);
        for (unsigned step = 0; step < steps; ++step)
        {
            SendButton(display, xButton, true);
            SendButton(display, xButton, false);
        }
        XSync(display, False);
    }
}
