#pragma once

#include "Support/ChildProcess.hpp"
#include "Support/TempFolder.hpp"

#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

// The private X server of the tests and the benchmarks. Support/XServer.hpp adds the gtest
// fixtures; a plain program includes this one alone, since gtest's headers do not compile
// after Xlib's macros.
namespace Orvia::Tests
{
    struct XServerOptions
    {
        // Xvfb's "-screen 0" geometry and depth.
        std::string screen = "1920x1080x24";
        // More Xvfb arguments, for example {"-extension", "Composite"}.
        std::vector<std::string> extraArguments;
        // Whether clients draw with OpenGL. The GLX extension loads Mesa's driver into the
        // server, which costs more than the rest of its start: servers of tests that draw
        // nothing go without it.
        bool openGl = false;
        // A command that runs the server, put before it: unshare and the like.
        std::vector<std::string> launcher = {};
    };

    // The options with OpenGL for the clients.
    inline XServerOptions WithOpenGl(XServerOptions options = {})
    {
        options.openGl = true;
        return options;
    }

    // A private Xvfb for one test. It picks a free display with -displayfd, never resets
    // (-noreset keeps monitors and resources when clients leave), and dies with the test
    // process, even one killed by a timeout.
    class XServer
    {
    public:
        explicit XServer(const XServerOptions& options = {});
        ~XServer();
        XServer(const XServer&) = delete;
        XServer& operator=(const XServer&) = delete;

        // ":N".
        const std::string& GetDisplayName() const { return m_displayName; }

        // Runs an X client (xrandr, xrdb, xdotool...) against this server.
        ChildResult RunClient(const std::vector<std::string>& arguments) const;

        // Two monitors side by side on a 3840x1080 screen; the left one is primary.
        void SetTwoMonitors() const;
        // Sets the "Xft.dpi" resource.
        void SetDpi(int dpi) const;
        // Starts a small EWMH window manager (openbox) and waits until it manages the screen.
        void StartWindowManager();

        // Points DISPLAY of this process at the server.
        void UseAsDefault() const;

    private:
        std::unique_ptr<BackgroundChild> m_server;
        std::string m_displayName;
        // The window manager's configuration lives as long as the server.
        TempFolder m_windowManagerFolder;
        std::unique_ptr<BackgroundChild> m_windowManager;
    };

    // Owns an Xlib connection.
    struct DisplayCloser
    {
        void operator()(Display* display) const;
    };
    using DisplayPointer = std::unique_ptr<Display, DisplayCloser>;
    DisplayPointer OpenDisplay(const std::string& name);
}
