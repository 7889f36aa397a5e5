#include "System/RemoteDesktop/ChildSession.hpp"

// Child sessions exist on another platform only: here none is ever enabled or running.
namespace Orvia::System::RemoteDesktop
{
    bool ChildSession::IsEnabledPlatform()
    {
        return false;
    }

    bool ChildSession::EnablePlatform()
    {
        return false;
    }

    bool ChildSession::DisablePlatform()
    {
        return false;
    }

    bool ChildSession::DisconnectPlatform()
    {
        return false;
    }

    std::uint32_t ChildSession::GetSessionIdPlatform()
    {
        return s_noSession;
    }

    void ChildSession::GetProcessListPlatform(unsigned int, std::vector<RemoteProcessInfo>&)
    {
    }
}
