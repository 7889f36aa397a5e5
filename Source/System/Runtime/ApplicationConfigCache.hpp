#pragma once

#include "System/FileSystem/Path.hpp"
#include "System/GUID.hpp"
#include "System/Runtime/IConfig.hpp"
#include "System/Serialization/JsonSchemaWrapper.hpp"
#include "System/Serialization/JsonWrapper.hpp"
#include "System/Types/TypeID.hpp"

#include <rapidjson/fwd.h>

#include <cstdint>
#include <filesystem>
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
        static constexpr const char* s_schemaFolder = "Schemas";
        static constexpr const char* s_schemaFileName = "Tavrin-Configuration-2501.json";
        // The largest configuration file that is loaded, 1 MiB: real ones hold a few hundred
        // bytes, and a larger file is not read at all, so that a file of any size (a sparse one
        // of gigabytes) costs nothing.
        static constexpr std::uintmax_t s_maxFileSize = std::uintmax_t{1} << 20;

        ApplicationConfigCache() = default;
        ~ApplicationConfigCache();
        ApplicationConfigCache(const ApplicationConfigCache&) = delete;
        ApplicationConfigCache& operator=(const ApplicationConfigCache&) = delete;

        // Sets the user and application folders and loads the schema. `argv0` is the path
        // the program was started by, or null.
        bool Initialize(const char* argv0);
        // Compiles the schema in `schemaPath`; a file that cannot be read or parsed leaves the
        // schema in force. `Initialize` calls it with the one in the application folder.
        void LoadSchema(const std::filesystem::path& schemaPath);

        // Each replaces the configuration in use, except a file that cannot be opened or holds
        // more than `s_maxFileSize` bytes (a Warning names it and its size). Memory that runs
        // out on the way fails the load like any other error, without an exception.
        bool Load(const FileSystem::Path& path);
        bool Load(const std::string& text);
        std::unique_ptr<Serialization::JsonWrapper> ParseConfigString(const std::string& text, std::string& error) const;

        bool CanValidate() const;
        bool ValidateJsonConfig(const Serialization::JsonWrapper& json, std::string& error) const;
        bool TryGetValidationError(std::string& error) const;

        IConfig* GetConfig(Types::TypeID id) const;
        // The "configuration" of the first "settings" element naming the system, or else
        // carrying its GUID; null when there is none.
        const rapidjson::Value* GetFileObject(const Serialization::JsonWrapper& json, const char* name,
                                              const GUID& guid) const;
        bool InitializeConfig(IConfig& config, const char* name, const GUID& guid) const;

        std::string RetrieveApplicationDirectoryPlatform() const;

    private:
        bool LoadFile(const std::filesystem::path& path);
        bool LoadText(const std::string& text);

    public:

        std::wstring m_userFolder;
        std::string m_applicationDirectory;
        std::unique_ptr<Serialization::JsonWrapper> m_configJson;
        std::unique_ptr<Serialization::JsonSchemaWrapper> m_schema;
        std::string m_validationError;
        std::vector<std::pair<Types::TypeID, std::unique_ptr<IConfig>>> m_configs;
    };
}
