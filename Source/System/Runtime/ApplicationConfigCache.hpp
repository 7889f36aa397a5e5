#pragma once

#include "System/GUID.hpp"
#include "System/Runtime/IConfig.hpp"
#include "System/Types/TypeID.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Orvia::System::Runtime
{
    // Where the application runs and how it is configured.
    class ApplicationConfigCache
    {
    public:
        ApplicationConfigCache() = default;
        ~ApplicationConfigCache();
        ApplicationConfigCache(const ApplicationConfigCache&) = delete;
        ApplicationConfigCache& operator=(const ApplicationConfigCache&) = delete;

        // Sets the user and application folders and loads the schema.
        bool Initialize(const char* argv0);

        IConfig* GetConfig(Types::TypeID id) const;
        bool InitializeConfig(IConfig& config, const char* name, const GUID& guid) const;

        std::string RetrieveApplicationDirectoryPlatform() const;

        std::wstring m_userFolder;
        std::string m_applicationDirectory;
        std::vector<std::pair<Types::TypeID, std::unique_ptr<IConfig>>> m_configs;
    };
}
