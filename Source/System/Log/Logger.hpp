#pragma once

#include "System/Log/LoggerConfig.hpp"
#include "System/Log/MessageType.hpp"
#include "System/Log/StreamID.hpp"
#include "System/Runtime/System.hpp"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace Orvia::System::Log
{
    // The logging system: writes lines to standard output and to the current log file.
    class Logger : public Runtime::System<Logger, "LogSystem", GUID{0x4392DED52813410EULL, 0xA3BB393A4153F1F9ULL},
                                          LoggerConfig, 0x5FC2C68D>
    {
    public:
        Logger() = default;
        ~Logger() override;

        bool Initialize(const Runtime::IConfig* config) override;
        void GetExecutionParameters(Runtime::SystemExecutionParameters&) override {}
        void OnShutdown() override;

        template <StreamID Stream, MessageType::ID Type, typename... Args>
        void Write(const Args&... args)
        {
            if ((m_streamMask & static_cast<std::uint32_t>(Stream)) == 0)
            {
                return;
            }
            std::ostringstream text;
            (text << ... << args);
            WriteLine(Stream, Type, text.str());
        }

        void CloseLogFile();

        // Stream masks indexed by message type; empty until initialised.
        std::vector<std::uint32_t> m_streamSeverities;
        std::uint32_t m_streamMask = 0;
        std::string m_logFilePath;

    private:
        void WriteLine(StreamID stream, MessageType::ID type, std::string_view text);

        std::ofstream m_logFile;
    };
}
