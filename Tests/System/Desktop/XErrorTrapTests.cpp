/*
 * Checks XErrorTrap, a scope object that catches X errors on one connection. It records the error
 * and request codes of the first failing request, its Failed sees errors of requests not yet
 * flushed, and its end collects late errors. Errors from other connections and from requests made
 * before it go to the previous handler, which it puts back when it ends. A recording handler
 * installed in SetUp stands for that previous handler, so the tests see what escaped the trap.
 */
#include "System/Desktop/XErrorTrap.hpp"

#include "Support/XServer.hpp"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace Orvia::System::Desktop
{
    namespace
    {
        // A window id that no client owns on a fresh server.
        constexpr ::Window s_noWindow = 0x7FFFFF;

        // Stands in for the handler that was there before a trap: it records what reaches it.
        std::vector<unsigned char> s_outsideErrors;

        // Xlib ignores a handler's return value.
        int RecordOutside(::Display*, XErrorEvent* error)
        {
            s_outsideErrors.push_back(error->error_code);
            return 0;
        }
    }

    class XErrorTrapTest : public Tests::XServerTest
    {
    protected:
        void SetUp() override
        {
            XServerTest::SetUp();
            // Each test has a connection of its own.
            m_connection = Tests::OpenDisplay(Server().GetDisplayName());
            // Cleared so that errors recorded in earlier tests don't count.
            s_outsideErrors.clear();
            // The handler found before is kept and restored in TearDown, so RecordOutside does not
            // outlive the test.
            m_original = XSetErrorHandler(&RecordOutside);
        }

        void TearDown() override
        {
            XSetErrorHandler(m_original);
            m_connection.reset();
            XServerTest::TearDown();
        }

        ::Display* Connection() { return m_connection.get(); }

        // A request that the server refuses, without a reply: the error comes later.
        void FailLater() { XMapWindow(Connection(), s_noWindow); }

        Tests::DisplayPointer m_connection;
        XErrorHandler m_original = nullptr;
    };

    TEST_F(XErrorTrapTest, RecordsTheFirstFailureAndRestoresTheHandler)
    {
        {
            XErrorTrap trap(Connection());
            EXPECT_FALSE(trap.Failed());
            // MapWindow has no reply, so its error is known only after a sync; the second failing
            // request follows, but the trap keeps the first, X_MapWindow.
            FailLater();
            XUnmapWindow(Connection(), s_noWindow);
            EXPECT_TRUE(trap.Failed());
            EXPECT_EQ(trap.GetErrorCode(), BadWindow);
            EXPECT_EQ(trap.GetRequestCode(), X_MapWindow);
        }
        EXPECT_TRUE(s_outsideErrors.empty());
        // XSetErrorHandler returns the handler it replaces, which shows the trap put RecordOutside
        // back.
        EXPECT_EQ(XSetErrorHandler(&RecordOutside), &RecordOutside);
    }

    TEST_F(XErrorTrapTest, ARequestWithAReplyFailsAtOnce)
    {
        XErrorTrap trap(Connection());
        XWindowAttributes attributes{};
        // A request with a reply waits for it and returns 0 on an error.
        EXPECT_EQ(XGetWindowAttributes(Connection(), s_noWindow, &attributes), 0);
        EXPECT_EQ(trap.GetErrorCode(), BadWindow);
        EXPECT_EQ(trap.GetRequestCode(), X_GetWindowAttributes);
        EXPECT_TRUE(trap.Failed());
        // The connection goes on.
        EXPECT_NE(XGetWindowAttributes(Connection(), DefaultRootWindow(Connection()), &attributes), 0);
        // A later request that succeeds leaves the recorded failure as it was.
        EXPECT_EQ(trap.GetErrorCode(), BadWindow);
    }

    TEST_F(XErrorTrapTest, WaitsForLateErrorsWhenItEnds)
    {
        {
            const XErrorTrap trap(Connection());
            FailLater();
        }
        // Any error still pending would reach RecordOutside at this sync; none does, as the trap's
        // end already took it.
        XSync(Connection(), False);
        EXPECT_TRUE(s_outsideErrors.empty());
    }

    TEST_F(XErrorTrapTest, LeavesOlderRequestsAndOtherConnectionsToThePreviousHandler)
    {
        Tests::DisplayPointer other = Tests::OpenDisplay(Server().GetDisplayName());
        // Issued before the trap exists, and not yet flushed.
        FailLater();
        {
            XErrorTrap trap(Connection());
            XMapWindow(other.get(), s_noWindow);
            XSync(other.get(), False);
            EXPECT_FALSE(trap.Failed());
        }
        // One BadWindow from the older request and one from the other connection, both handled
        // outside the trap.
        EXPECT_EQ(s_outsideErrors, (std::vector<unsigned char>{BadWindow, BadWindow}));
    }

    TEST_F(XErrorTrapTest, NestedTrapsEachKeepTheirOwnFailures)
    {
        XErrorTrap outer(Connection());
        {
            XErrorTrap inner(Connection());
            FailLater();
            EXPECT_TRUE(inner.Failed());
        }
        // The inner trap's failure does not show in the outer one.
        EXPECT_FALSE(outer.Failed());
        {
            // An inner trap that sees nothing must still hand errors back to the outer one.
            const XErrorTrap inner(Connection());
        }
        // A configure with an empty mask still fails on the missing window.
        XConfigureWindow(Connection(), s_noWindow, 0, nullptr);
        EXPECT_TRUE(outer.Failed());
        EXPECT_EQ(outer.GetRequestCode(), X_ConfigureWindow);
        EXPECT_TRUE(s_outsideErrors.empty());
    }

    // Without a handler of its own the process has Xlib's default one, which ends it on the
    // first error; the trap keeps it alive and puts that handler back.
    TEST(XErrorTrapDeathTest, XlibsDefaultHandlerDecidesAgainAfterTheTrap)
    {
        Tests::XServer server;
        // Runs in the child process of EXPECT_EXIT.
        const auto failInAndAfterATrap = [&] {
            Tests::DisplayPointer connection = Tests::OpenDisplay(server.GetDisplayName());
            {
                XErrorTrap trap(connection.get());
                XMapWindow(connection.get(), s_noWindow);
                if (!trap.Failed())
                {
                    // Exit code 3 marks a trap that missed the error.
                    std::exit(3);
                }
            }
            XMapWindow(connection.get(), s_noWindow);
            // After the trap the default handler meets this error, prints BadWindow to standard
            // error and exits with code 1.
            XSync(connection.get(), False);
            std::exit(0);
        };
        EXPECT_EXIT(failInAndAfterATrap(), ::testing::ExitedWithCode(1), "BadWindow");
    }

    TEST(XErrorTrap, WithoutAConnectionNothingFails)
    {
        // A trap without a connection reports no failure.
        XErrorTrap trap(nullptr);
        EXPECT_FALSE(trap.Failed());
    }
}
