/*
 * Starts a private Xvfb for tests and drives it. The constructor launches the server as a
 * background child and reads back the display number it picked. RunClient runs tools such as
 * xrandr and xrdb with DISPLAY set only in their own environment. StartWindowManager adds openbox
 * and blocks until it both announces itself and answers a request. OpenDisplay and DisplayCloser
 * give an owned Xlib connection, and the window manager's folder and child are members, so they
 * last as long as the XServer.
 */
#include "Support/XServerProcess.hpp"

#include "Support/TempFolder.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace Orvia::Tests
{
    XServer::XServer(const XServerOptions& options)
    {
        // The server writes the display it picked to the descriptor -displayfd names: its
        // standard output, which holds nothing else.
        std::vector<std::string> arguments = {"Xvfb", "-displayfd", "1", "-screen", "0",
                                              options.screen, "-nolisten", "tcp", "-noreset"};
        // Without OpenGL the GLX extension is turned off, so Mesa's driver is never loaded into
        // the server.
        if (!options.openGl)
        {
            arguments.insert(arguments.end(), {"-extension", "GLX"});
        }
        // The caller's extra arguments come after the fixed ones.
        arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
        ChildOptions childOptions;
        childOptions.launcher = options.launcher;
        m_server = std::make_unique<BackgroundChild>(arguments, childOptions);

        // The display number is only complete once its newline has arrived, so the output is
        // polled every 5 ms until a line appears, the server exits, or 20 seconds pass.
        std::string number = m_server->GetOutput();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos && m_server->IsRunning() &&
               std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            number = m_server->GetOutput();
        }
        // A server that died or stayed silent past the deadline throws, with its error output in
        // the message.
        if (number.find('\n') == std::string::npos)
        {
            throw std::runtime_error("Xvfb did not start: " + m_server->GetErrors());
        }
        // For example, output "12\n" becomes the display name ":12".
        number.erase(number.find('\n'));
        m_displayName = ":" + number;
    }

    XServer::~XServer() = default;

    ChildResult XServer::RunClient(const std::vector<std::string>& arguments) const
    {
        ChildOptions options;
        // Only DISPLAY is set here, and the child's result goes back to the caller as it is.
        options.environment["DISPLAY"] = m_displayName;
        return RunChild(arguments, options);
    }

    void XServer::SetTwoMonitors() const
    {
        // In xrandr's monitor syntax "*" makes LEFT primary, and each geometry reads
        // pixels/millimetres for width and height, then the offset. LEFT takes the output "screen"
        // and RIGHT takes none.
        RunClient({"xrandr", "--setmonitor", "*LEFT", "1920/254x1080/143+0+0", "screen"});
        RunClient({"xrandr", "--setmonitor", "RIGHT", "1920/254x1080/143+1920+0", "none"});
    }

    void XServer::SetDpi(int dpi) const
    {
        // The resource file lives in a temporary folder that is removed when SetDpi returns, after
        // xrdb has read it; -nocpp keeps xrdb from running the C preprocessor over it.
        TempFolder folder;
        const std::string file = folder.GetPath() + "/resources";
        std::ofstream(file) << "Xft.dpi: " << dpi << "\n";
        RunClient({"xrdb", "-nocpp", "-merge", file});
    }

    void XServer::StartWindowManager()
    {
        ChildOptions options;
        options.environment["DISPLAY"] = m_displayName;
        // An empty but valid configuration: an unreadable one makes openbox show an error
        // prompt, which would be one more client on the server.
        const std::string config = m_windowManagerFolder.GetPath() + "/rc.xml";
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\"/>\n";
        // --sm-disable keeps openbox from looking for a session manager.
        m_windowManager = std::make_unique<BackgroundChild>(
            std::vector<std::string>{"openbox", "--sm-disable", "--config-file", config}, options);
        DisplayPointer display = OpenDisplay(m_displayName);
        const Window root = DefaultRootWindow(display.get());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A read counts only when it succeeds and returns exactly `length` items; the buffer Xlib
        // allocates is freed on every try, whatever the outcome.
        const auto readProperty = [&](Window window, Atom name, Atom type, unsigned long length) {
            Atom actualType = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const bool read = XGetWindowProperty(display.get(), window, name, 0, static_cast<long>(length), False,
                                                 type, &actualType, &format, &count, &after, &data) == Success;
            if (data != nullptr)
            {
                XFree(data);
            }
            return read && count == length;
        };

        const Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False);
        // Once the window manager runs, the root window's check property holds one window; it is
        // polled every 20 ms until the shared 10-second deadline.
        while (!readProperty(root, check, XA_WINDOW, 1))
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                throw std::runtime_error("the window manager did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        // openbox sets the check before its event loop runs, and a request that reaches it in
        // the rest of its start-up (a client's MapRequest) can stay unhandled until some later
        // event wakes it. Ask for the frame extents of a probe window until the answer comes:
        // it comes from the loop, which has then handled everything sent before it, and each
        // new ask is such a waking event.
        const Atom request = XInternAtom(display.get(), "_NET_REQUEST_FRAME_EXTENTS", False);
        const Atom extents = XInternAtom(display.get(), "_NET_FRAME_EXTENTS", False);
        // The probe is a 1x1 window that is never mapped; only its frame-extents property is read.
        const Window probe = XCreateSimpleWindow(display.get(), root, 0, 0, 1, 1, 0, 0, 0);
        bool answered = false;
        while (!answered && std::chrono::steady_clock::now() < deadline)
        {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = probe;
            event.xclient.message_type = request;
            event.xclient.format = 32;
            // The request goes to the root window with the substructure masks, which is how EWMH
            // client messages reach the window manager.
            XSendEvent(display.get(), root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XSync(display.get(), False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The answer is four cardinals: the left, right, top and bottom frame widths.
            answered = readProperty(probe, extents, XA_CARDINAL, 4);
        }
        // The probe is destroyed, and the destroy synced, on both paths before any throw.
        XDestroyWindow(display.get(), probe);
        XSync(display.get(), False);
        if (!answered)
        {
            throw std::runtime_error("the window manager does not handle requests");
        }
    }

    void XServer::UseAsDefault() const
    {
        // The final 1 overwrites any DISPLAY already set.
        setenv("DISPLAY", m_displayName.c_str(), 1);
    }

    void DisplayCloser::operator()(Display* display) const
    {
        if (display != nullptr)
        {
            XCloseDisplay(display);
        }
    }

    DisplayPointer OpenDisplay(const std::string& name)
    {
        // A display that fails to open throws instead of giving back a null pointer.
        DisplayPointer display(XOpenDisplay(name.c_str()));
        if (!display)
        {
            throw std::runtime_error("cannot open display " + name);
        }
        return display;
    }
}
