#pragma once

#include "System/Log/MessageType.hpp"
#include "System/Log/StreamID.hpp"
#include "System/Runtime/Config.hpp"

#include <cstdint>
#include <string>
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

        std::wstring m_folder;
        std::wstring m_prefix;
        std::uint64_t m_maxFileSize = 104857600;
        std::int64_t m_retentionDays = 10;
        std::uint32_t m_streamMask = static_cast<std::uint32_t>(StreamID::All);
        // Mask i holds the streams whose lowest written message type is i.
        std::vector<std::uint32_t> m_streamSeverities;
    };
}
