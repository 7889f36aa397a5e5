#include "System/Log/LoggerConfig.hpp"

#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Log
{
    void LoggerConfig::SetDefaults()
    {
        m_maxFileSize = 0x6400000;
        m_retentionDays = 10;
        m_streamMask = static_cast<std::uint32_t>(StreamID::All);
        m_severities = {{static_cast<std::uint32_t>(StreamID::All), MessageType::Info}};
        if (Runtime::Application::s_instance != nullptr)
        {
            m_folder = Runtime::Application::s_instance->m_configCache.m_userFolder;
            if (!m_folder.empty())
            {
                m_folder += L"/Logs";
            }
            m_prefix = Runtime::Application::s_instance->m_name;
        }
    }

    bool LoggerConfig::Load(const void*)
    {
        return false;
    }
}
