#pragma once

#include "System/RemoteDesktop/RemoteProcessInfo.hpp"

#include <cstdint>
#include <vector>

namespace Orvia::System::RemoteDesktop
{
    // The child session that background automation runs in. Platforms without child sessions
    // report none and refuse every change.
    class ChildSession
    {
    public:
        static constexpr std::uint32_t s_noSession = 0xFFFFFFFF;

        static bool IsEnabled();
        static bool Enable();
        static bool Disable();
        static bool Disconnect();
        // s_noSession when there is none.
        static std::uint32_t GetSessionId();
        // Appends the session's processes; leaves the list as it was when there are none.
        static void GetProcessList(unsigned int sessionId, std::vector<RemoteProcessInfo>& processes);

    private:
        static bool IsEnabledPlatform();
        static bool EnablePlatform();
        static bool DisablePlatform();
        static bool DisconnectPlatform();
        static std::uint32_t GetSessionIdPlatform();
        static void GetProcessListPlatform(unsigned int sessionId, std::vector<RemoteProcessInfo>& processes);
    };
}
