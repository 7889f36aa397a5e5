#include "System/Processes/ProcessWindow.hpp"

#include "System/Processes/Process.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/TestApplication.hpp"
#include "Support/XServer.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace Orvia::System::Processes
{
    namespace
    {
        Tests::TestApplication s_application;

        const std::string s_firstTitle = "Orvia One";
        const std::string s_secondTitle = "Orvia Zwei \xC3\xBC";

        bool WaitFor(const std::function<bool()>& condition)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!condition())
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return true;
        }

        std::vector<unsigned long> ReadWindowList(::Display* display, const char* name)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            std::vector<unsigned long> windows;
            if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 1024,
                                   False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                data != nullptr)
            {
                const auto* items = reinterpret_cast<const unsigned long*>(data);
                windows.assign(items, items + (format == 32 ? count : 0));
            }
            if (data != nullptr)
            {
                XFree(data);
            }
            return windows;
        }

        std::vector<unsigned long> ChildrenOf(::Display* display, unsigned long window)
        {
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            std::vector<unsigned long> result;
            if (XQueryTree(display, window, &root, &parent, &children, &count) && children != nullptr)
            {
                result.assign(children, children + count);
            }
            if (children != nullptr)
            {
                XFree(children);
            }
            return result;
        }

        std::set<unsigned long> WindowsOf(const Process& process, std::string_view filterName = {})
        {
            std::set<unsigned long> windows;
            const auto count = ProcessWindow::ForEachWindow(
                process,
                [&](ProcessWindow& window) {
                    windows.insert(window.GetHandle());
                    return VisitorAction::Continue;
                },
                filterName);
            EXPECT_EQ(count, windows.size());
            return windows;
        }
    }

    // A server, and a display connection that the application holds.
    class ProcessWindowTest : public Tests::XServerTest
    {
    protected:
        void SetUp() override
        {
            XServerTest::SetUp();
            m_connection = Tests::OpenDisplay(Server().GetDisplayName());
            m_handle = m_connection.get();
            s_application.m_display = &m_handle;
        }

        void TearDown() override
        {
            s_application.m_display = nullptr;
            m_connection.reset();
            XServerTest::TearDown();
        }

        ::Display* Connection() { return m_connection.get(); }

        unsigned long CreateWindow(bool mapped)
        {
            const ::Window window =
                XCreateSimpleWindow(Connection(), DefaultRootWindow(Connection()), 20, 30, 64, 48, 0, 0, 0);
            if (mapped)
            {
                XMapWindow(Connection(), window);
            }
            XSync(Connection(), False);
            return window;
        }

        Tests::DisplayPointer m_connection;
        ::Display* m_handle = nullptr;
    };

    // openbox manages a helper process with two windows, each holding a sub-window.
    class ManagedProcessWindowTest : public ProcessWindowTest
    {
    protected:
        void SetUp() override
        {
            ProcessWindowTest::SetUp();
            Server().StartWindowManager();
            m_program = std::make_unique<Tests::BackgroundChild>(std::vector<std::string>{
                std::string(ORVIA_TEST_BIN_DIR) + "/TestWindowsProgram", s_firstTitle, s_secondTitle});
            m_process = Process::Get(static_cast<unsigned long>(m_program->GetPid()));
            ASSERT_NE(m_process.GetId(), 0u);
            // The window manager may list windows of its own (openbox shows a prompt when its
            // configuration is empty): find the clients by their titles.
            ASSERT_TRUE(WaitFor([&] {
                for (unsigned long client : ReadWindowList(Connection(), "_NET_CLIENT_LIST"))
                {
                    char* name = nullptr;
                    XFetchName(Connection(), client, &name);
                    if (name != nullptr && name == s_firstTitle)
                    {
                        m_first = client;
                    }
                    else if (name != nullptr && name == s_secondTitle)
                    {
                        m_second = client;
                    }
                    XFree(name);
                }
                return m_first != 0 && m_second != 0;
            }));
            ASSERT_NE(m_first, 0u);
            ASSERT_NE(m_second, 0u);
            ASSERT_TRUE(WaitFor([&] { return ProcessWindow(m_first).IsVisible() && ProcessWindow(m_second).IsVisible(); }));
        }

        void TearDown() override
        {
            m_program.reset();
            ProcessWindowTest::TearDown();
        }

        unsigned long SubWindowOf(unsigned long client)
        {
            const std::vector<unsigned long> children = ChildrenOf(Connection(), client);
            EXPECT_EQ(children.size(), 1u);
            return children.empty() ? 0 : children.front();
        }

        std::unique_ptr<Tests::BackgroundChild> m_program;
        Process m_process;
        unsigned long m_first = 0;
        unsigned long m_second = 0;
    };

    TEST_F(ManagedProcessWindowTest, FindsTheWindowsOfAProcessByIdAndByName)
    {
        const unsigned long firstInner = SubWindowOf(m_first);
        const unsigned long secondInner = SubWindowOf(m_second);
        EXPECT_EQ(WindowsOf(m_process), (std::set<unsigned long>{m_first, firstInner, m_second, secondInner}));
        EXPECT_EQ(WindowsOf(m_process, s_secondTitle), (std::set<unsigned long>{m_second}));
        EXPECT_TRUE(WindowsOf(m_process, "Orvia").empty());

        std::string name;
        EXPECT_EQ(ProcessWindow(m_second).GetName(name), s_secondTitle);
        EXPECT_EQ(ProcessWindow(m_first).GetProcessId(), m_process.GetId());
        // Sub-windows take the id of the client that holds them.
        EXPECT_EQ(ProcessWindow(firstInner).GetProcessId(), m_process.GetId());

        int visits = 0;
        EXPECT_EQ(ProcessWindow::ForEachWindow(
                      m_process,
                      [&](ProcessWindow&) {
                          ++visits;
                          return VisitorAction::Stop;
                      },
                      {}),
                  1u);
        EXPECT_EQ(visits, 1);

        EXPECT_EQ(ProcessWindow::Get(m_process, secondInner).GetHandle(), secondInner);
        EXPECT_EQ(ProcessWindow::Get(Process::GetCurrent(), m_first).GetHandle(), 0u);
    }

    TEST_F(ManagedProcessWindowTest, FramesOfTheWindowManagerBelongToNoProcess)
    {
        const ProcessWindow frame = ProcessWindow(m_first).GetRootWindow();
        ASSERT_NE(frame.GetHandle(), 0u);
        EXPECT_NE(frame.GetHandle(), m_first);
        EXPECT_EQ(frame.GetProcessId(), 0u);

        const std::set<unsigned long> unowned = WindowsOf(Process());
        EXPECT_TRUE(unowned.count(frame.GetHandle()));
        EXPECT_FALSE(unowned.count(m_first));
        EXPECT_FALSE(unowned.count(m_second));
    }

    TEST_F(ManagedProcessWindowTest, ReadsTheClientAndTheFrameAroundIt)
    {
        const ProcessWindow client(m_first);
        const Math::Rectangle inside = client.GetFrame();
        EXPECT_EQ(inside.right - inside.left, 200);
        EXPECT_EQ(inside.bottom - inside.top, 150);
        EXPECT_FALSE(client.IsTopLevel());

        const ProcessWindow frame = client.GetRootWindow();
        EXPECT_TRUE(frame.IsTopLevel());
        EXPECT_EQ(frame.GetRootWindow().GetHandle(), frame.GetHandle());
        EXPECT_TRUE(frame.IsVisible());
        // The client sits inside its frame; the frame stands where the client asked to be.
        const Math::Rectangle outside = frame.GetFrame();
        EXPECT_EQ(outside.left, 100);
        EXPECT_EQ(outside.top, 100);
        EXPECT_GE(outside.right - outside.left, inside.right);
        EXPECT_GE(outside.bottom - outside.top, inside.bottom);
        EXPECT_GE(inside.top, 0);
    }

    TEST_F(ManagedProcessWindowTest, FindsTheWindowUnderThePointer)
    {
        const Math::Rectangle frame = ProcessWindow(m_second).GetRootWindow().GetFrame();
        XTestFakeMotionEvent(Connection(), -1, frame.left + 20, frame.top + 20, CurrentTime);
        XSync(Connection(), False);
        EXPECT_EQ(ProcessWindow::Get(0, 0).GetHandle(), ProcessWindow(m_second).GetRootWindow().GetHandle());

        XTestFakeMotionEvent(Connection(), -1, 1900, 1000, CurrentTime);
        XSync(Connection(), False);
        EXPECT_EQ(ProcessWindow::Get(0, 0).GetHandle(), 0u);
    }

    TEST_F(ManagedProcessWindowTest, ActivatesWindowsAndReportsTheActiveOne)
    {
        for (const unsigned long client : {m_first, m_second})
        {
            ProcessWindow window(client);
            EXPECT_TRUE(window.SetActive());
            EXPECT_TRUE(WaitFor([&] { return ProcessWindow::GetActive().GetHandle() == client; })) << client;
            EXPECT_TRUE(WaitFor([&] {
                return ReadWindowList(Connection(), "_NET_ACTIVE_WINDOW") == std::vector<unsigned long>{client};
            })) << client;
            EXPECT_EQ(Process::GetActive().GetId(), m_process.GetId());
        }

        // Focus inside a client still names the client.
        XSetInputFocus(Connection(), SubWindowOf(m_first), RevertToParent, CurrentTime);
        XSync(Connection(), False);
        EXPECT_EQ(ProcessWindow::GetActive().GetHandle(), m_first);

        // A process activates the active window.
        EXPECT_TRUE(m_process.SetActive());
        EXPECT_TRUE(WaitFor([&] { return ProcessWindow::GetActive().GetHandle() == m_first; }));
    }

    TEST_F(ProcessWindowTest, WithoutAManagedFocusNoWindowIsActive)
    {
        const unsigned long unmanaged = CreateWindow(true);
        for (const unsigned long focus : {static_cast<unsigned long>(PointerRoot), 0ul, unmanaged})
        {
            XSetInputFocus(Connection(), focus, RevertToNone, CurrentTime);
            XSync(Connection(), False);
            EXPECT_EQ(ProcessWindow::GetActive().GetHandle(), 0u) << focus;
            EXPECT_EQ(Process::GetActive().GetId(), 0u);
        }
        EXPECT_FALSE(Process::GetCurrent().SetActive());
    }

    TEST_F(ProcessWindowTest, WindowsThatAreGoneGiveEmptyAnswers)
    {
        const unsigned long gone = CreateWindow(true);
        XDestroyWindow(Connection(), gone);
        XSync(Connection(), False);

        ProcessWindow window(gone);
        std::string name = "kept";
        EXPECT_EQ(window.GetName(name), std::string("kept"));
        EXPECT_EQ(window.GetFrame(), Math::Rectangle());
        EXPECT_EQ(window.GetRootWindow().GetHandle(), 0u);
        EXPECT_FALSE(window.IsTopLevel());
        EXPECT_FALSE(window.IsVisible());
        EXPECT_EQ(window.GetProcessId(), 0u);
        EXPECT_FALSE(window.SetActive());
        EXPECT_EQ(Helpers::ResolveClientWindow(Connection(), gone), 0u);
        EXPECT_FALSE(ProcessWindow(0).IsTopLevel());

        // The connection stays usable.
        EXPECT_NE(ProcessWindow(CreateWindow(true)).GetFrame(), Math::Rectangle());
    }

    TEST_F(ProcessWindowTest, AWindowThatIsNotViewableCannotBeActivated)
    {
        ProcessWindow window(CreateWindow(false));
        EXPECT_FALSE(window.IsVisible());
        EXPECT_TRUE(window.IsTopLevel());
        EXPECT_EQ(window.GetFrame(), (Math::Rectangle{20, 30, 84, 78}));
        EXPECT_FALSE(window.SetActive());
    }

    struct ActivationCase
    {
        const char* name;
        // The window's _NET_WM_USER_TIME; none when 0.
        long userTime;
    };

    void PrintTo(const ActivationCase& test, std::ostream* out)
    {
        *out << test.name;
    }

    class ActivationRequestTest : public ProcessWindowTest, public ::testing::WithParamInterface<ActivationCase>
    {
    };

    TEST_P(ActivationRequestTest, AsksTheWindowManagerAsATool)
    {
        const unsigned long window = CreateWindow(true);
        if (GetParam().userTime != 0)
        {
            XChangeProperty(Connection(), window, XInternAtom(Connection(), "_NET_WM_USER_TIME", False), XA_CARDINAL,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&GetParam().userTime), 1);
            XSync(Connection(), False);
        }
        // Stands in for the window manager: it receives what is sent to the root window.
        Tests::DisplayPointer manager = Tests::OpenDisplay(Server().GetDisplayName());
        XSelectInput(manager.get(), DefaultRootWindow(manager.get()), SubstructureRedirectMask);
        XSync(manager.get(), False);

        EXPECT_TRUE(ProcessWindow(window).SetActive());
        XSync(manager.get(), False);
        XEvent event{};
        bool received = false;
        while (!received && XPending(manager.get()) > 0)
        {
            XNextEvent(manager.get(), &event);
            received = event.type == ClientMessage;
        }
        ASSERT_TRUE(received);
        EXPECT_EQ(event.xclient.message_type, XInternAtom(manager.get(), "_NET_ACTIVE_WINDOW", True));
        EXPECT_EQ(event.xclient.window, window);
        EXPECT_EQ(event.xclient.format, 32);
        EXPECT_EQ(event.xclient.data.l[0], 2);
        EXPECT_EQ(event.xclient.data.l[1], GetParam().userTime);
        EXPECT_EQ(static_cast<unsigned long>(event.xclient.data.l[2]), window);
        EXPECT_EQ(event.xclient.data.l[3], 0);
        EXPECT_EQ(event.xclient.data.l[4], 0);
    }

    INSTANTIATE_TEST_SUITE_P(Cases, ActivationRequestTest,
                             ::testing::Values(ActivationCase{"WithoutUserTime", 0},
                                               ActivationCase{"WithUserTime", 123456}),
                             [](const ::testing::TestParamInfo<ActivationCase>& info) {
                                 return std::string(info.param.name);
                             });

    TEST_F(ProcessWindowTest, WithoutADisplayEveryAnswerIsEmpty)
    {
        const unsigned long window = CreateWindow(true);
        XSetInputFocus(Connection(), window, RevertToParent, CurrentTime);
        XSync(Connection(), False);

        ::Display* none = nullptr;
        for (::Display** handle : {static_cast<::Display**>(nullptr), &none})
        {
            s_application.m_display = handle;
            ProcessWindow subject(window);
            std::string name = "kept";
            EXPECT_EQ(subject.GetName(name), std::string("kept"));
            EXPECT_EQ(subject.GetFrame(), Math::Rectangle());
            EXPECT_EQ(subject.GetRootWindow().GetHandle(), 0u);
            EXPECT_FALSE(subject.IsTopLevel());
            EXPECT_FALSE(subject.IsVisible());
            EXPECT_EQ(subject.GetProcessId(), 0u);
            EXPECT_FALSE(subject.SetActive());
            EXPECT_EQ(ProcessWindow::Get(0, 0).GetHandle(), 0u);
            EXPECT_EQ(ProcessWindow::GetActive().GetHandle(), 0u);
            EXPECT_TRUE(WindowsOf(Process()).empty());
            EXPECT_FALSE(Process::GetCurrent().SetActive());
        }
    }
}
