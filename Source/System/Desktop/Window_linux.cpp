#include "System/Desktop/Window.hpp"

#include "System/Desktop/WindowHelpers.hpp"
#include "System/Desktop/XErrorTrap.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Desktop
{
    namespace Helpers
    {
        int s_xRandrEventBase = 0;
        int s_xRandrLegacy = 0;
    }

    namespace
    {
        ::Window XWindowOf(const NativeWindow& native)
        {
            return static_cast<::Window>(native.window);
        }

        // Keys, buttons and motion come as raw events from the root window, so the window
        // sees the user's input whichever window has the focus.
        void SelectRawInput(::Display* display, ::Window root)
        {
            int opcode = 0;
            int event = 0;
            int error = 0;
            if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
            {
                ORVIA_LOG(System, Warning, "XInput extension not avilable.");
                return;
            }
            unsigned char bits[4] = {};
            for (int type : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease, XI_RawMotion})
            {
                XISetMask(bits, type);
            }
            XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
            XISelectEvents(display, root, &mask, 1);
        }

        void SelectDisplayChanges(::Display* display, ::Window root)
        {
            // Asked through Xlib, not libXrandr: libXrandr keeps a record for each display it is
            // asked about, which it can free with the display only where the server has RandR.
            int opcode = 0;
            int eventBase = 0;
            int errorBase = 0;
            if (!XQueryExtension(display, RANDR_NAME, &opcode, &eventBase, &errorBase))
            {
                ORVIA_LOG(System, Warning, "XRandr extension not avilable.");
                return;
            }
            Helpers::s_xRandrEventBase = eventBase;
            int major = 0;
            int minor = 0;
            XRRQueryVersion(display, &major, &minor);
            if (minor > 2)
            {
                XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
            }
            else
            {
                // Before 1.3 the server tells about CRTCs and outputs only through screen changes.
                XRRSelectInput(display, root, RRScreenChangeNotifyMask);
                Helpers::s_xRandrLegacy = 1;
            }
        }
    }

    bool Window::InitializePlatform()
    {
        return true;
    }

    bool Window::CreatePlatform()
    {
        ::Display** handle = Runtime::GetApplicationDisplay();
        if (handle == nullptr || *handle == nullptr)
        {
            return false;
        }
        ::Display* display = *handle;
        const int screen = DefaultScreen(display);
        const ::Window root = RootWindow(display, screen);

        XVisualInfo visual{};
        if (XMatchVisualInfo(display, screen, 32, TrueColor, &visual) == 0)
        {
            return false;
        }

        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None;
        attributes.border_pixel = 0;
        attributes.override_redirect = True;
        attributes.colormap = XCreateColormap(display, root, visual.visual, AllocNone);

        ::Window window = 0;
        {
            // A geometry the server refuses (a zero width, say) must fail the creation, not
            // end the process through Xlib's default error handler.
            XErrorTrap trap(display);
            window = XCreateWindow(display, root, m_position.x, m_position.y, m_size.width, m_size.height, 0,
                                   visual.depth, InputOutput, visual.visual,
                                   CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWColormap, &attributes);
            if (trap.Failed())
            {
                window = 0;
            }
        }
        if (window == 0)
        {
            return false;
        }

        SelectRawInput(display, root);
        SelectDisplayChanges(display, root);
        XSelectInput(display, window, ExposureMask);

        m_native = std::make_unique<NativeWindow>(NativeWindow{display, window, root});
        return true;
    }

    void Window::ShowPlatform()
    {
        if (m_native == nullptr)
        {
            return;
        }
        XMapWindow(m_native->display, XWindowOf(*m_native));
        XFlush(m_native->display);
    }

    void Window::HidePlatform()
    {
        if (m_native == nullptr)
        {
            return;
        }
        XUnmapWindow(m_native->display, XWindowOf(*m_native));
        XFlush(m_native->display);
    }

    void Window::ShowCursorPlatform()
    {
        if (m_native == nullptr)
        {
            return;
        }
        XUndefineCursor(m_native->display, XWindowOf(*m_native));
    }

    void Window::HideCursorPlatform()
    {
        if (m_native == nullptr)
        {
            return;
        }
        ::Display* display = m_native->display;
        const ::Window window = XWindowOf(*m_native);
        // One transparent pixel: an empty mask shows nothing, whatever the colours.
        static const char s_emptyPixel = 0;
        const Pixmap bitmap = XCreateBitmapFromData(display, window, &s_emptyPixel, 1, 1);
        XColor colour{};
        const Cursor cursor = XCreatePixmapCursor(display, bitmap, bitmap, &colour, &colour, 0, 0);
        XDefineCursor(display, window, cursor);
        // The server keeps the cursor while the window uses it.
        XFreeCursor(display, cursor);
        XFreePixmap(display, bitmap);
    }

    void Window::PassthroughCursorPlatform(bool passthrough)
    {
        if (m_native == nullptr)
        {
            return;
        }
        ::Display* display = m_native->display;
        const ::Window window = XWindowOf(*m_native);
        if (passthrough)
        {
            // An empty input region: pointer events go to the windows below.
            XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
        }
        else
        {
            XShapeCombineShape(display, window, ShapeInput, 0, 0, window, ShapeBounding, ShapeSet);
        }
    }

    void Window::ExcludeFromCapturePlatform(bool)
    {
    }

    void Window::ToFrontPlatform()
    {
        if (m_native == nullptr)
        {
            return;
        }
        ::Display* display = m_native->display;
        const ::Window window = XWindowOf(*m_native);
        XRaiseWindow(display, window);
        {
            // The server refuses the focus for a window that is not mapped (BadMatch); that
            // must not end the process through Xlib's default error handler.
            XErrorTrap trap(display);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
        }
        XFlush(display);
    }

    void Window::DestroyPlatform()
    {
        if (m_native == nullptr)
        {
            return;
        }
        XDestroyWindow(m_native->display, XWindowOf(*m_native));
    }

    void Window::SetSizePlatform()
    {
        if (m_native == nullptr)
        {
            return;
        }
        XResizeWindow(m_native->display, XWindowOf(*m_native), m_size.width, m_size.height);
    }

    void Window::SetPositionPlatform()
    {
        if (m_native == nullptr)
        {
            return;
        }
        XMoveWindow(m_native->display, XWindowOf(*m_native), m_position.x, m_position.y);
    }

    void Window::SetRectanglePlatform()
    {
        if (m_native == nullptr)
        {
            return;
        }
        XMoveResizeWindow(m_native->display, XWindowOf(*m_native), m_position.x, m_position.y, m_size.width,
                          m_size.height);
    }
}
