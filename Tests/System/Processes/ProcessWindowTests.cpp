/*
 * Tests ProcessWindow against a real X server. It covers finding a process's windows by pid or
 * title and resolving sub-windows to their managed client. It also covers frames, names,
 * visibility, activation, and empty answers for gone windows or a missing display.
 * ManagedProcessWindowTest runs a window manager with a helper program whose two titled clients
 * each hold one sub-window. The plain and marked fixtures run without one, so the window tree is
 * only what the test builds. Helpers read root properties and the tree directly through Xlib, and
 * tests sync with the server before asking ProcessWindow.
 */
#include "System/Processes/ProcessWindow.hpp"

#include "System/Processes/Process.hpp"

#include "Support/BuildTree.hpp"
#include "Support/ApplicationDisplay.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TestApplication.hpp"
#include "Support/WaitFor.hpp"
#include "Support/XServer.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace Orvia::System::Processes
{
    namespace
    {
        // The application whose m_display the last test replaces.
        Tests::TestApplication s_application;

        // Titles the helper program gives its two clients; the managed fixture finds the clients
        // by them.
        const std::string s_firstTitle = "Orvia One";
        const std::string s_secondTitle = "Orvia Zwei \xC3\xBC";

        using Tests::WaitFor;

        std::vector<unsigned long> ReadWindowList(::Display* display, const char* name)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            std::vector<unsigned long> windows;
            // Reads up to 1024 items of type WINDOW from a root property without deleting it.
            if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 1024,
                                   False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                data != nullptr)
            {
                const auto* items = reinterpret_cast<const unsigned long*>(data);
                // Xlib returns format-32 data as an array of longs, so items map straight to
                // unsigned long; any other format yields an empty list.
                windows.assign(items, items + (format == 32 ? count : 0));
            }
            // Data is freed whenever Xlib set it, even when the format check rejected it.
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
            // XQueryTree lists children from the bottom of the stacking order to the top.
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

        // Collects the handles ForEachWindow visits for a process, optionally filtered by exact
        // name.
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
            // Each window is visited once, so the returned count equals the number of distinct
            // handles.
            EXPECT_EQ(count, windows.size());
            return windows;
        }
    }

    // A server, and a display connection that the application holds.
    class ProcessWindowTest : public Tests::ApplicationConnectionTest
    {
    protected:
        unsigned long CreateWindow(bool mapped)
        {
            // 64 by 48 at (20, 30) with no border, a direct child of the root.
            const ::Window window =
                XCreateSimpleWindow(Connection(), DefaultRootWindow(Connection()), 20, 30, 64, 48, 0, 0, 0);
            if (mapped)
            {
                XMapWindow(Connection(), window);
            }
            // Without the sync the request may still sit in the output buffer when ProcessWindow
            // queries the server.
            XSync(Connection(), False);
            return window;
        }
    };

    // openbox manages a helper process with two windows, each holding a sub-window.
    class ManagedProcessWindowTest : public ProcessWindowTest
    {
    protected:
        void SetUp() override
        {
            ProcessWindowTest::SetUp();
            // The window manager starts before the helper, so it takes the clients in and puts
            // frames around them.
            Server().StartWindowManager();
            m_program = std::make_unique<Tests::BackgroundChild>(std::vector<std::string>{
                Orvia::Tests::TestBinDirectory() + "/TestWindowsProgram", s_firstTitle, s_secondTitle});
            m_process = Process::Get(static_cast<unsigned long>(m_program->GetPid()));
            ASSERT_NE(m_process.GetId(), 0u);
            // The window manager may list windows of its own (openbox shows a prompt when its
            // configuration is empty): find the clients by their titles.
            ASSERT_TRUE(WaitFor([&] {
                // _NET_CLIENT_LIST is the root property where the window manager lists its managed
                // clients.
                for (unsigned long client : ReadWindowList(Connection(), "_NET_CLIENT_LIST"))
                {
                    char* name = nullptr;
                    XFetchName(Connection(), client, &name);
                    // Every listed client is checked on each pass until both titles have been
                    // seen.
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
            // Being listed is not yet being viewable, so the setup also waits until both clients
            // are visible.
            ASSERT_TRUE(WaitFor([&] { return ProcessWindow(m_first).IsVisible() && ProcessWindow(m_second).IsVisible(); }));
        }

        void TearDown() override
        {
            // Ends the helper while the server still runs.
            m_program.reset();
            ProcessWindowTest::TearDown();
        }

        unsigned long SubWindowOf(unsigned long client)
        {
            const std::vector<unsigned long> children = ChildrenOf(Connection(), client);
            // The helper gives each client exactly one sub-window.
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
        // A lookup by process finds both clients and both sub-windows, since sub-windows take
        // their client's pid.
        EXPECT_EQ(WindowsOf(m_process), (std::set<unsigned long>{m_first, firstInner, m_second, secondInner}));
        // A name filter matches whole names only: the first client is left out and the prefix
        // "Orvia" matches nothing.
        EXPECT_EQ(WindowsOf(m_process, s_secondTitle), (std::set<unsigned long>{m_second}));
        EXPECT_TRUE(WindowsOf(m_process, "Orvia").empty());

        std::string name;
        EXPECT_EQ(ProcessWindow(m_second).GetName(name), s_secondTitle);
        EXPECT_EQ(ProcessWindow(m_first).GetProcessId(), m_process.GetId());
        // Sub-windows take the id of the client that holds them.
        EXPECT_EQ(ProcessWindow(firstInner).GetProcessId(), m_process.GetId());

        int visits = 0;
        // Stop ends the walk after the first window; the count includes that window, so it is 1.
        EXPECT_EQ(ProcessWindow::ForEachWindow(
                      m_process,
                      [&](ProcessWindow&) {
                          ++visits;
                          return VisitorAction::Stop;
                      },
                      {}),
                  1u);
        EXPECT_EQ(visits, 1);

        // Get returns the window only when it belongs to the given process; the current process
        // owns none of the helper's windows.
        EXPECT_EQ(ProcessWindow::Get(m_process, secondInner).GetHandle(), secondInner);
        EXPECT_EQ(ProcessWindow::Get(Process::GetCurrent(), m_first).GetHandle(), 0u);
    }

    TEST_F(ManagedProcessWindowTest, ResolvesWindowsToTheClientInTheClientList)
    {
        // A client resolves to itself, and a sub-window to the client above it in the tree.
        EXPECT_EQ(Helpers::ResolveClientWindow(Connection(), m_first), m_first);
        EXPECT_EQ(Helpers::ResolveClientWindow(Connection(), SubWindowOf(m_second)), m_second);
        // The frame lies above the client: neither it nor the root window is listed.
        EXPECT_EQ(Helpers::ResolveClientWindow(Connection(), ProcessWindow(m_first).GetRootWindow().GetHandle()), 0u);
        // Handle 0 resolves to 0.
        EXPECT_EQ(Helpers::ResolveClientWindow(Connection(), 0), 0u);
    }

    TEST_F(ManagedProcessWindowTest, FramesOfTheWindowManagerBelongToNoProcess)
    {
        const ProcessWindow frame = ProcessWindow(m_first).GetRootWindow();
        ASSERT_NE(frame.GetHandle(), 0u);
        EXPECT_NE(frame.GetHandle(), m_first);
        // The frame carries no pid, so its process id is 0.
        EXPECT_EQ(frame.GetProcessId(), 0u);

        // A walk for a process with id 0 lists the windows without an owner: the frame yes, the
        // clients no.
        const std::set<unsigned long> unowned = WindowsOf(Process());
        EXPECT_TRUE(unowned.count(frame.GetHandle()));
        EXPECT_FALSE(unowned.count(m_first));
        EXPECT_FALSE(unowned.count(m_second));
    }

    TEST_F(ManagedProcessWindowTest, ReadsTheClientAndTheFrameAroundIt)
    {
        const ProcessWindow client(m_first);
        const Math::Rectangle inside = client.GetFrame();
        // 200 by 150 is the size the helper asked for.
        EXPECT_EQ(inside.right - inside.left, 200);
        EXPECT_EQ(inside.bottom - inside.top, 150);
        // Once reparented into a frame, the client is no longer a direct child of the root.
        EXPECT_FALSE(client.IsTopLevel());

        const ProcessWindow frame = client.GetRootWindow();
        EXPECT_TRUE(frame.IsTopLevel());
        // A top-level window is its own root window.
        EXPECT_EQ(frame.GetRootWindow().GetHandle(), frame.GetHandle());
        EXPECT_TRUE(frame.IsVisible());
        // The client sits inside its frame; the frame stands where the client asked to be.
        const Math::Rectangle outside = frame.GetFrame();
        EXPECT_EQ(outside.left, 100);
        EXPECT_EQ(outside.top, 100);
        // These bounds hold when the client's rectangle is given in its frame's coordinates.
        EXPECT_GE(outside.right - outside.left, inside.right);
        EXPECT_GE(outside.bottom - outside.top, inside.bottom);
        EXPECT_GE(inside.top, 0);
    }

    TEST_F(ManagedProcessWindowTest, FindsTheWindowUnderThePointer)
    {
        const Math::Rectangle frame = ProcessWindow(m_second).GetRootWindow().GetFrame();
        // Screen -1 means the current screen; the pointer moves 20 pixels inside the second
        // client's frame.
        XTestFakeMotionEvent(Connection(), -1, frame.left + 20, frame.top + 20, CurrentTime);
        XSync(Connection(), False);
        // Get(0, 0) looks up the window under the pointer and gives the top-level frame, not the
        // client inside it.
        EXPECT_EQ(ProcessWindow::Get(0, 0).GetHandle(), ProcessWindow(m_second).GetRootWindow().GetHandle());

        XTestFakeMotionEvent(Connection(), -1, 1900, 1000, CurrentTime);
        XSync(Connection(), False);
        // A point outside both frames gives 0.
        EXPECT_EQ(ProcessWindow::Get(0, 0).GetHandle(), 0u);
    }

    TEST_F(ManagedProcessWindowTest, ActivatesWindowsAndReportsTheActiveOne)
    {
        for (const unsigned long client : {m_first, m_second})
        {
            ProcessWindow window(client);
            // SetActive only sends a request; the window manager applies it later, hence the
            // waits.
            EXPECT_TRUE(window.SetActive());
            EXPECT_TRUE(WaitFor([&] { return ProcessWindow::GetActive().GetHandle() == client; })) << client;
            EXPECT_TRUE(WaitFor([&] {
                return ReadWindowList(Connection(), "_NET_ACTIVE_WINDOW") == std::vector<unsigned long>{client};
            })) << client;
            // Process::GetActive names the owner of the active window.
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
        // Without a window manager nothing marks a window active. Focus on the pointer root, on
        // None or on an unmanaged window gives no active window.
        const unsigned long unmanaged = CreateWindow(true);
        for (const unsigned long focus : {static_cast<unsigned long>(PointerRoot), 0ul, unmanaged})
        {
            XSetInputFocus(Connection(), focus, RevertToNone, CurrentTime);
            XSync(Connection(), False);
            EXPECT_EQ(ProcessWindow::GetActive().GetHandle(), 0u) << focus;
            EXPECT_EQ(Process::GetActive().GetId(), 0u);
        }
        // No window here carries this process's pid, so it has nothing to activate.
        EXPECT_FALSE(Process::GetCurrent().SetActive());
    }

    TEST_F(ProcessWindowTest, WindowsThatAreGoneGiveEmptyAnswers)
    {
        const unsigned long gone = CreateWindow(true);
        // Destroyed and synced, the handle names nothing on the server.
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
        // Handle 0 is no window at all.
        EXPECT_FALSE(ProcessWindow(0).IsTopLevel());

        // The connection stays usable.
        EXPECT_NE(ProcessWindow(CreateWindow(true)).GetFrame(), Math::Rectangle());
    }

    TEST_F(ProcessWindowTest, AWindowThatIsNotViewableCannotBeActivated)
    {
        ProcessWindow window(CreateWindow(false));
        EXPECT_FALSE(window.IsVisible());
        EXPECT_TRUE(window.IsTopLevel());
        // The frame is left, top, right, bottom: 20 + 64 = 84 and 30 + 48 = 78.
        EXPECT_EQ(window.GetFrame(), (Math::Rectangle{20, 30, 84, 78}));
        // An unmapped window can't be activated.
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
            // Stored as one 32-bit CARDINAL, passed as a long as Xlib expects for format 32.
            XChangeProperty(Connection(), window, XInternAtom(Connection(), "_NET_WM_USER_TIME", False), XA_CARDINAL,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&GetParam().userTime), 1);
            XSync(Connection(), False);
        }
        // Stands in for the window manager: it receives what is sent to the root window.
        Tests::DisplayPointer manager = Tests::OpenDisplay(Server().GetDisplayName());
        // SubstructureRedirect on the root makes this connection receive the activation message as
        // a window manager would. Only one client may select it, which works here because no
        // window manager runs.
        XSelectInput(manager.get(), DefaultRootWindow(manager.get()), SubstructureRedirectMask);
        XSync(manager.get(), False);

        EXPECT_TRUE(ProcessWindow(window).SetActive());
        XSync(manager.get(), False);
        XEvent event{};
        bool received = false;
        // Drains pending events until the first ClientMessage.
        while (!received && XPending(manager.get()) > 0)
        {
            XNextEvent(manager.get(), &event);
            received = event.type == ClientMessage;
        }
        ASSERT_TRUE(received);
        // With True the atom is only looked up, so it must already exist, created by SetActive.
        EXPECT_EQ(event.xclient.message_type, XInternAtom(manager.get(), "_NET_ACTIVE_WINDOW", True));
        EXPECT_EQ(event.xclient.window, window);
        EXPECT_EQ(event.xclient.format, 32);
        // Source indication 2 marks the request as coming from a pager or tool; l[1] carries the
        // user time, or 0 when the window has none.
        EXPECT_EQ(event.xclient.data.l[0], 2);
        EXPECT_EQ(event.xclient.data.l[1], GetParam().userTime);
        // The requesting-window field names the window itself.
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

    // Windows of the test's own connection, marked the way toolkits mark theirs; no window
    // manager, so the tree is exactly what the test builds.
    class MarkedWindowTest : public ProcessWindowTest
    {
    protected:
        unsigned long CreateChild(unsigned long parent)
        {
            // 10 by 10 at the parent's origin, unmapped.
            const ::Window window = XCreateSimpleWindow(Connection(), parent, 0, 0, 10, 10, 0, 0, 0);
            XSync(Connection(), False);
            return window;
        }

        // 32-bit items go to Xlib as longs.
        void SetProperty(unsigned long window, const char* name, const char* type, int format,
                         const std::string& bytes)
        {
            std::vector<long> items(bytes.begin(), bytes.end());
            const void* data = format == 32 ? static_cast<const void*>(items.data()) : bytes.data();
            XChangeProperty(Connection(), window, XInternAtom(Connection(), name, False),
                            XInternAtom(Connection(), type, False), format, PropModeReplace,
                            static_cast<const unsigned char*>(data),
                            static_cast<int>(format == 8 ? bytes.size() : bytes.size() / (format / 8)));
            XSync(Connection(), False);
        }

        void SetPid(unsigned long window, const Process& process)
        {
            const long pid = static_cast<long>(process.GetId());
            // The pid goes as one 32-bit CARDINAL held in a long, the form GetProcessId reads.
            XChangeProperty(Connection(), window, XInternAtom(Connection(), "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
            XSync(Connection(), False);
        }
    };

    TEST_F(MarkedWindowTest, WalksTheTreeDepthFirstFromTheLastChild)
    {
        const Process self = Process::GetCurrent();
        const Process init = Process::Get(1);
        ASSERT_EQ(init.GetId(), 1u);
        // Three unmapped top-level windows with children: a1 under a, b2 under b1 under b, and c1
        // under c.
        const unsigned long a = CreateWindow(false);
        const unsigned long b = CreateWindow(false);
        const unsigned long c = CreateWindow(false);
        const unsigned long a1 = CreateChild(a);
        const unsigned long b1 = CreateChild(b);
        const unsigned long b2 = CreateChild(b1);
        const unsigned long c1 = CreateChild(c);
        // Marks: a, b and c1 for this process and b1 for init; a1, b2 and c carry none.
        SetPid(a, self);
        SetPid(b, self);
        SetPid(b1, init);
        SetPid(c1, self);

        // The root's children in stacking order, then the subtree of the last one first; a
        // window takes the id of its nearest marked ancestor.
        std::vector<unsigned long> order;
        EXPECT_EQ(ProcessWindow::ForEachWindow(
                      self,
                      [&](ProcessWindow& window) {
                          order.push_back(window.GetHandle());
                          return VisitorAction::Continue;
                      },
                      {}),
                  4u);
        EXPECT_EQ(order, (std::vector<unsigned long>{a, b, c1, a1}));
        // b2 inherits init from b1, its nearest marked ancestor, not this process from b.
        EXPECT_EQ(WindowsOf(init), (std::set<unsigned long>{b1, b2}));
        // c has no marked ancestor, so its id is 0; with no window manager adding frames it is the
        // only such window.
        EXPECT_EQ(WindowsOf(Process()), (std::set<unsigned long>{c}));
        EXPECT_EQ(ProcessWindow(b2).GetProcessId(), 1u);
        // Get requires the window to belong to the given process.
        EXPECT_EQ(ProcessWindow::Get(self, b2).GetHandle(), 0u);
        EXPECT_EQ(ProcessWindow::Get(init, b2).GetHandle(), b2);
    }

    TEST_F(MarkedWindowTest, APidThatIsNotOneCardinalIsTakenFromTheParent)
    {
        const unsigned long parent = CreateWindow(false);
        SetPid(parent, Process::GetCurrent());
        struct Stored
        {
            const char* type;
            int format;
            std::string bytes;
        };
        // A 16-bit CARDINAL, an INTEGER and an empty CARDINAL are none of them one 32-bit
        // cardinal, so each child falls back to the parent's pid.
        for (const Stored& stored : {Stored{"CARDINAL", 16, std::string("\x01\x00", 2)},
                                     Stored{"INTEGER", 32, std::string("\x01", 1)},
                                     Stored{"CARDINAL", 32, std::string()}})
        {
            const unsigned long child = CreateChild(parent);
            SetProperty(child, "_NET_WM_PID", stored.type, stored.format, stored.bytes);
            EXPECT_EQ(ProcessWindow(child).GetProcessId(), Process::GetCurrent().GetId())
                << stored.type << " " << stored.format;
        }
    }

    struct NameCase
    {
        const char* name;
        // No property when null.
        const char* type;
        int format;
        std::string bytes;
        std::string expected;
    };

    void PrintTo(const NameCase& test, std::ostream* out)
    {
        *out << test.name;
    }

    class WindowNameTest : public MarkedWindowTest, public ::testing::WithParamInterface<NameCase>
    {
    };

    // Names are read by their length, never by a terminator another client may have left out.
    TEST_P(WindowNameTest, ReadsTheStoredTextUpToItsFirstZero)
    {
        const NameCase& test = GetParam();
        // An unmapped top-level window that has a name only when a case stores one.
        const unsigned long window = CreateWindow(false);
        if (test.type != nullptr)
        {
            SetProperty(window, "_NET_WM_NAME", test.type, test.format, test.bytes);
        }
        std::string name = "kept";
        // GetName returns the string it fills, and keeps it as given when there is no usable name.
        EXPECT_EQ(ProcessWindow(window).GetName(name), test.expected);
        EXPECT_EQ(name, test.expected);
    }

    // Any 8-bit type counts as text, and text stops at the first zero byte. An empty, non-8-bit or
    // missing property leaves the output as given.
    INSTANTIATE_TEST_SUITE_P(
        Cases, WindowNameTest,
        ::testing::Values(NameCase{"Utf8", "UTF8_STRING", 8, s_secondTitle, s_secondTitle},
                          NameCase{"AnyType", "STRING", 8, "Latin", "Latin"},
                          NameCase{"EndsAtTheFirstZero", "UTF8_STRING", 8, std::string("One\0Two", 7), "One"},
                          NameCase{"Empty", "UTF8_STRING", 8, "", "kept"},
                          NameCase{"NotText", "CARDINAL", 32, "AB", "kept"},
                          NameCase{"Missing", nullptr, 0, "", "kept"}),
        [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

    // Reading a property never creates its name on the server; the requests to the window
    // manager create theirs.
    TEST_F(ProcessWindowTest, CreatesOnlyTheAtomsOfItsRequests)
    {
        // With True, XInternAtom only asks whether the atom exists and never creates it.
        const auto exists = [&](const char* name) { return XInternAtom(Connection(), name, True) != None; };
        ProcessWindow window(CreateWindow(true));
        std::string name;
        window.GetName(name);
        EXPECT_EQ(window.GetProcessId(), 0u);
        EXPECT_EQ(WindowsOf(Process::GetCurrent(), "Orvia").size(), 0u);
        // Sending the request succeeds even with no window manager to act on it.
        EXPECT_TRUE(window.SetActive());
        // Nothing marks a window active without a window manager.
        EXPECT_EQ(ProcessWindow::GetActive().GetHandle(), 0u);

        EXPECT_FALSE(exists("_NET_WM_PID"));
        EXPECT_FALSE(exists("_NET_WM_NAME"));
        EXPECT_FALSE(exists("_NET_WM_USER_TIME"));
        EXPECT_TRUE(exists("_NET_ACTIVE_WINDOW"));
        EXPECT_TRUE(exists("_NET_CLIENT_LIST"));
    }

    TEST_F(ProcessWindowTest, WithoutADisplayEveryAnswerIsEmpty)
    {
        const unsigned long window = CreateWindow(true);
        XSetInputFocus(Connection(), window, RevertToParent, CurrentTime);
        XSync(Connection(), False);

        ::Display* none = nullptr;
        // Both forms of a missing display: no pointer to a connection, and a pointer to a null
        // connection.
        for (::Display** handle : {static_cast<::Display**>(nullptr), &none})
        {
            // The application's display handle is replaced before each ProcessWindow is built.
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
            // Lookups under the pointer and of the active window give 0 as well.
            EXPECT_EQ(ProcessWindow::Get(0, 0).GetHandle(), 0u);
            EXPECT_EQ(ProcessWindow::GetActive().GetHandle(), 0u);
            EXPECT_TRUE(WindowsOf(Process()).empty());
            EXPECT_FALSE(Process::GetCurrent().SetActive());
        }
    }
}
