#include "System/Log/Logger.hpp"

#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Log
{
    Logger* GetApplicationLogger()
    {
        return Runtime::Application::TryGetSystem<Logger>();
    }

    Logger::~Logger() = default;

    bool Logger::Initialize(const Runtime::IConfig* config)
    {
        const auto* loggerConfig = static_cast<const LoggerConfig*>(config);
        m_streamMask = loggerConfig != nullptr ? loggerConfig->m_streamMask : static_cast<std::uint32_t>(StreamID::All);
        m_streamSeverities.assign(7, 0);
        if (loggerConfig != nullptr && loggerConfig->m_streamSeverities.size() == 7)
        {
            m_streamSeverities = loggerConfig->m_streamSeverities;
        }
        ContextRegistry::ForEachContext([](Context& context) { ContextRegistry::UpdateContext(context); });
        return true;
    }

    void Logger::OnShutdown()
    {
        CloseLogFile();
    }

    void Logger::CloseLogFile()
    {
        if (m_logFile.is_open())
        {
            m_logFile.close();
        }
    }

    void Logger::WriteLine(StreamID stream, MessageType::ID type, std::string_view text)
    {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto fraction =
            std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char stamp[64];
        const std::size_t length = std::strftime(stamp, sizeof(stamp), "[%FT%T.", &utc);
        std::snprintf(stamp + length, sizeof(stamp) - length, "%07lldZ | ", static_cast<long long>(fraction * 10));

        std::string line = stamp;
        line += ToString(stream);
        line += "] ";
        if (type != MessageType::Always)
        {
            line += MessageType::messageTypeIDNames[type];
            line += ": ";
        }
        line += text;
        line += '\n';
        std::cout << line << std::flush;
        if (m_logFile.is_open())
        {
            m_logFile << line << std::flush;
        }
    }
}
