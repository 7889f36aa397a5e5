/*
 * Checks the private server three ways: the fixture's server is reachable at 1920x1080,
 * SetTwoMonitors yields two monitors with LEFT primary, and a server started by a process stops
 * answering once that process is killed.
 */
#include "Support/XServer.hpp"
#include "Support/WaitFor.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace Orvia::Tests
{
    TEST_F(XServerTest, GivesAPrivateServerThatClientsReach)
    {
        DisplayPointer display = OpenDisplay(Server().GetDisplayName());
        EXPECT_EQ(DisplayWidth(display.get(), 0), 1920);
        EXPECT_EQ(DisplayHeight(display.get(), 0), 1080);
    }

    TEST(XServer, LaysOutTwoMonitors)
    {
        // A 3840x1080 screen, so the two 1920-wide monitors fit side by side.
        XServer server({"3840x1080x24", {}});
        server.SetTwoMonitors();
        const ChildResult monitors = server.RunClient({"xrandr", "--listmonitors"});
        EXPECT_NE(monitors.out.find("Monitors: 2"), std::string::npos) << monitors.out;
        EXPECT_NE(monitors.out.find("*LEFT"), std::string::npos) << monitors.out;
    }

    TEST(XServer, ServerDiesWithItsOwner)
    {
        // A test process killed by a timeout must not leave its server behind.
        int names[2];
        ASSERT_EQ(pipe(names), 0);
        // The child starts a server, sends its display name through the pipe and waits in pause()
        // until it is killed.
        const pid_t child = fork();
        if (child == 0)
        {
            XServer server;
            const std::string line = server.GetDisplayName() + "\n";
            (void)!write(names[1], line.data(), line.size());
            pause();
            _exit(0);
        }
        // The parent closes its write end, so a child that dies without writing ends the read with
        // 0 and the assertion fails.
        close(names[1]);
        char buffer[32] = {};
        ASSERT_GT(read(names[0], buffer, sizeof(buffer) - 1), 0);
        close(names[0]);
        std::string name(buffer);
        name.erase(name.find('\n'));
        ASSERT_NO_THROW(OpenDisplay(name));

        // SIGKILL runs no destructors in the child, so the server has to end by itself; WaitFor
        // polls for up to 10 seconds until a new connection fails.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        EXPECT_TRUE(WaitFor(
            [&] {
                Display* display = XOpenDisplay(name.c_str());
                if (display != nullptr)
                {
                    XCloseDisplay(display);
                }
                return display == nullptr;
            },
            std::chrono::seconds(10)));
    }
}
