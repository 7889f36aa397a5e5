/*
 * Each public static call of ChildSession hands straight to its platform counterpart with nothing
 * added, so what every platform does lies wholly in the platform definitions.
 */
#include "System/RemoteDesktop/ChildSession.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::RemoteDesktop
{
    bool ChildSession::IsEnabled()
    {
        return IsEnabledPlatform();
    }

    bool ChildSession::Enable()
    {
        return EnablePlatform();
    }

    bool ChildSession::Disable()
    {
        return DisablePlatform();
    }

    bool ChildSession::Disconnect()
    {
        return DisconnectPlatform();
    }

    std::uint32_t ChildSession::GetSessionId()
    {
        return GetSessionIdPlatform();
    }

    void ChildSession::GetProcessList(unsigned int sessionId, std::vector<RemoteProcessInfo>& processes)
    {
        GetProcessListPlatform(sessionId, processes);
    }
}
