#pragma once

#include "System/Log/MessageType.hpp"
#include "System/Log/StreamID.hpp"
#include "System/Runtime/Config.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Orvia::System::Log
{
    // The logger's settings: file limits, folder, prefix and the severity of each stream.
    class LoggerConfig
        : public Runtime::Config<LoggerConfig, "Log System Configuration",
                                 GUID{0xF165167543884C6EULL, 0xBE369051BA999E28ULL}, 0xACF97F37>
    {
    public:
        void SetDefaults() override;
        bool Load(const void* json) override;

        std::uint64_t m_maxFileSize = 0x6400000;
        std::uint32_t m_retentionDays = 10;
        std::uint32_t m_streamMask = static_cast<std::uint32_t>(StreamID::All);
        std::wstring m_folder;
        std::wstring m_prefix;
        // Stream bits and the lowest message type they are written from.
        std::vector<std::pair<std::uint32_t, MessageType::ID>> m_severities;
    };
}
