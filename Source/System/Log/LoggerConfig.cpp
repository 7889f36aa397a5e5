/*
 * Fills the logger's settings. SetDefaults takes the log folder and file prefix from the running
 * application and puts every stream under message type index 2. Load then reads a "streams" array
 * from JSON, where each object names streams by an "id" bitmask or a "name" and gives a "severity"
 * name, and moves those stream bits into that severity's mask. Logger::Initialize copies these
 * fields, and its ApplyStreamSeverities gives each context the lowest index whose mask holds its
 * stream. SetDefaults must run before Load, because Load asserts that there is one mask per
 * message type name.
 */
#include "System/Log/LoggerConfig.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Utilities/WideString.hpp"

#include <rapidjson/document.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Log
{
    namespace
    {
        constexpr std::uint32_t s_allStreams = static_cast<std::uint32_t>(StreamID::All);
        // Upper bound of StreamFromName's walk over single bits, so a stream above this bit can be
        // chosen only through "id".
        constexpr std::uint32_t s_lastStream = static_cast<std::uint32_t>(StreamID::ThreadingSystem);
        constexpr std::span<const char* const> messageTypeIDNames{MessageType::messageTypeIDNames};

        const rapidjson::Value* FindMember(const rapidjson::Value& object, const char* name)
        {
            const auto member = object.FindMember(name);
            return member != object.MemberEnd() ? &member->value : nullptr;
        }

        // Tries each power of two from 1 up to the last stream against its ToString name. "All"
        // gives the whole mask, and an unknown name gives nullopt, so the entry is skipped.
        std::optional<std::uint32_t> StreamFromName(std::string_view name)
        {
            if (name == "All")
            {
                return s_allStreams;
            }
            for (std::uint32_t bit = 1; bit <= s_lastStream; bit <<= 1)
            {
                if (name == ToString(static_cast<StreamID>(bit)))
                {
                    return bit;
                }
            }
            return std::nullopt;
        }

        // "id" wins over "name"; an "id" without any stream bit skips the entry.
        std::optional<std::uint32_t> StreamMaskOf(const rapidjson::Value& entry)
        {
            if (const auto* id = FindMember(entry, "id"); id != nullptr && id->IsUint())
            {
                const std::uint32_t mask = id->GetUint();
                return (mask & s_allStreams) != 0 ? std::optional<std::uint32_t>(mask) : std::nullopt;
            }
            if (const auto* name = FindMember(entry, "name"); name != nullptr && name->IsString())
            {
                return StreamFromName(std::string_view(name->GetString(), name->GetStringLength()));
            }
            return std::nullopt;
        }

        // An unknown severity name does not skip the entry: its streams are moved to Warning.
        MessageType::ID SeverityFromName(std::string_view name)
        {
            for (std::size_t index = 0; index < messageTypeIDNames.size(); ++index)
            {
                if (name == messageTypeIDNames[index])
                {
                    return static_cast<MessageType::ID>(index);
                }
            }
            return MessageType::Warning;
        }
    }

    void LoggerConfig::SetDefaults()
    {
        const Runtime::Application& application = Runtime::Application::GetInstance();
        // Without a user folder there is no log folder, and so no log file.
        m_folder.clear();
        if (!application.m_configCache.m_userFolder.empty())
        {
            const std::filesystem::path userFolder = Utilities::WideToUtf8(application.m_configCache.m_userFolder);
            m_folder = Utilities::Utf8ToWide((userFolder / "Logs").string());
        }
        m_prefix = application.m_name;
        // Only index 2 holds any streams, so by default every stream writes from message type 2
        // upward.
        m_streamSeverities.insert(m_streamSeverities.end(), {0, 0, s_allStreams, 0, 0, 0, 0});
    }

    bool LoggerConfig::Load(const void* json)
    {
        if (json == nullptr)
        {
            return false;
        }
        const auto& configuration = *static_cast<const rapidjson::Value*>(json);
        // The value comes from outside: anything but an object leaves the defaults in force.
        if (!configuration.IsObject())
        {
            return false;
        }
        const auto* streams = FindMember(configuration, "streams");
        if (streams == nullptr || !streams->IsArray())
        {
            // A missing or non-array "streams" leaves the defaults untouched.
            return false;
        }
        for (const auto& entry : streams->GetArray())
        {
            if (!entry.IsObject())
            {
                continue;
            }
            const auto* severityName = FindMember(entry, "severity");
            if (severityName == nullptr || !severityName->IsString())
            {
                continue;
            }
            const std::optional<std::uint32_t> mask = StreamMaskOf(entry);
            if (!mask)
            {
                continue;
            }
            const MessageType::ID severity =
                SeverityFromName(std::string_view(severityName->GetString(), severityName->GetStringLength()));
            // The masks come from SetDefaults, and the index loop below relies on there being
            // exactly one mask per name.
            ORVIA_ASSERT(m_streamSeverities.size() == messageTypeIDNames.size(),
                         "Stream severities not properly initialized.");
            // Keeps each stream bit in at most one mask. For example, mask 0x4 with severity 1
            // sets 0x4 in entry 1 and clears it from every other entry, so a later entry for the
            // same stream overrides an earlier one.
            for (std::size_t index = 0; index < m_streamSeverities.size(); ++index)
            {
                if (index == severity)
                {
                    m_streamSeverities[index] |= *mask;
                }
                else
                {
                    m_streamSeverities[index] &= ~*mask;
                }
            }
        }
        // True once "streams" is an array, even when every entry was skipped.
        return true;
    }
}
