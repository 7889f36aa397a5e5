/*
 * Checks the ChildSession calls on a platform without child sessions. Every query and change
 * reports failure, the session id reads 0xFFFFFFFF, and a process-list request leaves the caller's
 * vector as it was.
 */
#include "System/RemoteDesktop/ChildSession.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::RemoteDesktop::ChildSession;
        using System::RemoteDesktop::RemoteProcessInfo;
    }

    // This platform has no child sessions: none is enabled, none exists, nothing changes.
    TEST(ChildSessionTest, NoSessionExistsAndNoneCanBeChanged)
    {
        EXPECT_FALSE(ChildSession::IsEnabled());
        EXPECT_FALSE(ChildSession::Enable());
        EXPECT_FALSE(ChildSession::IsEnabled());
        EXPECT_FALSE(ChildSession::Disable());
        EXPECT_FALSE(ChildSession::Disconnect());
        EXPECT_EQ(ChildSession::GetSessionId(), 0xFFFFFFFFu);
    }

    TEST(ChildSessionTest, ProcessListKeepsWhatTheCallerPutThere)
    {
        std::vector<RemoteProcessInfo> processes(2);
        processes[0].m_processId = 7;
        processes[1].m_name = "kept";
        // Asks once with the reported session id and once with a concrete id of 1. Neither call
        // may clear, resize or overwrite the two prepared entries.
        ChildSession::GetProcessList(ChildSession::GetSessionId(), processes);
        ChildSession::GetProcessList(1, processes);
        ASSERT_EQ(processes.size(), 2u);
        EXPECT_EQ(processes[0].m_processId, 7u);
        EXPECT_EQ(processes[1].m_name, "kept");
    }
}
