/*
 * Forwards into the single Application through its static accessors and hands out references and
 * pointers into its members, which stay valid only while that instance lives.
 */
#include "System/Runtime/ApplicationAccess.hpp"

#include "System/Runtime/Application.hpp"

namespace Orvia::System::Runtime
{
    ::Display** GetApplicationDisplay()
    {
        return Application::GetInstance().m_display;
    }

    const std::string& GetApplicationDirectory()
    {
        return Application::GetInstance().m_configCache.m_applicationDirectory;
    }

    Device::Display::DisplayCache& GetApplicationDisplaySystem()
    {
        return Application::GetDisplaySystem();
    }
}
