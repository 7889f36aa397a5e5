#include "System/Runtime/ApplicationConfigCache.hpp"

#include "System/Environment/DirectoryCache.hpp"
#include "System/Log/Log.hpp"
#include "System/Utilities/WideString.hpp"

#include <filesystem>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Runtime
{
    ApplicationConfigCache::~ApplicationConfigCache()
    {
        for (auto& entry : m_configs)
        {
            entry.second.reset();
        }
    }

    bool ApplicationConfigCache::Initialize(const char* argv0)
    {
        const std::filesystem::path home = Environment::DirectoryCache::m_instance.m_homeDirectory.m_value;
        m_userFolder = Utilities::Utf8ToWide((home / ".orvia").string());

        m_applicationDirectory = RetrieveApplicationDirectoryPlatform();
        if (m_applicationDirectory.empty() && argv0 != nullptr)
        {
            m_applicationDirectory = std::filesystem::path(argv0).parent_path().string();
        }
        return true;
    }

    IConfig* ApplicationConfigCache::GetConfig(Types::TypeID id) const
    {
        for (const auto& [typeID, config] : m_configs)
        {
            if (typeID == id)
            {
                return config.get();
            }
        }
        return nullptr;
    }

    bool ApplicationConfigCache::InitializeConfig(IConfig& config, const char*, const GUID&) const
    {
        config.SetDefaults();
        return true;
    }
}
