/*
 * Holds the application's configuration document and the schema that checks it. `Initialize` sets
 * the user folder and the application directory, then compiles the schema stored beside the
 * program. `Load` turns a file, read whole up to `s_maxFileSize`, or a string into a JSON
 * document, validates it when a schema compiled, and keeps it in `m_configJson`.
 * `InitializeConfig` later resets a config to its defaults and, when a document is held, passes it
 * the "configuration" object of the first matching "settings" element. Validation errors and
 * string-load errors stay in `m_validationError` for `TryGetValidationError`, and a load that runs
 * out of memory reports failure instead of throwing.
 */
#include "System/Runtime/ApplicationConfigCache.hpp"

#include "System/Environment/DirectoryCache.hpp"
#include "System/FileSystem/RegularFile.hpp"
#include "System/Log/Log.hpp"
#include "System/Utilities/WideString.hpp"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string_view>

#include <sys/stat.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Runtime
{
    namespace
    {
        // Joins the parser's byte offset and message, e.g. offset 12 and "Missing a comma" give
        // "Failed to parse configuration json at 12: 'Missing a comma'.".
        std::string ConfigurationParseErrorText(const Serialization::JsonParseError& error)
        {
            return "Failed to parse configuration json at " + std::to_string(error.m_offset) + ": '" +
                   error.m_message + "'.";
        }

        // rapidjson's `FindMember` expects an object, so every caller here passes only values
        // already checked with `IsObject`; an absent member gives null rather than the end
        // iterator.
        const rapidjson::Value* FindMember(const rapidjson::Value& object, const char* name)
        {
            const auto member = object.FindMember(name);
            return member != object.MemberEnd() ? &member->value : nullptr;
        }

        std::string_view StringOf(const rapidjson::Value& value)
        {
            // Built from pointer and length, so embedded null characters count; the view borrows
            // the document's storage and is only valid for a value already checked with
            // `IsString`.
            return {value.GetString(), value.GetStringLength()};
        }

        bool NameMatches(const rapidjson::Value& element, const char* name)
        {
            const rapidjson::Value* value = FindMember(element, "name");
            // `name` is turned into a `string_view` for the comparison, so it must not be null.
            return value != nullptr && value->IsString() && StringOf(*value) == name;
        }

        bool GuidMatches(const rapidjson::Value& element, const GUID& guid)
        {
            const rapidjson::Value* value = FindMember(element, "guid");
            // `parsed` is compared only when `TryParseFromString` succeeded, since `&&` stops at
            // the first false operand.
            GUID parsed;
            return value != nullptr && value->IsString() &&
                   GUID::TryParseFromString(value->GetString(), value->GetStringLength(), parsed) && parsed == guid;
        }

        // `NotOpened` also covers a read error met after opening, so callers report both the same
        // way.
        enum class ReadResult
        {
            Read,
            NotOpened,
            TooLarge,
        };

        // The whole of a regular file of at most `limit` bytes; anything else (a FIFO, a
        // device) is not opened, as opening it could wait forever. A larger file is not read:
        // `size` tells its size. One that grows while it is read stops at the limit's next byte.
        ReadResult ReadRegularFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& text,
                                   std::uintmax_t& size)
        {
            const FileSystem::InputStream file = FileSystem::OpenRegularFile(path);
            if (!file)
            {
                return ReadResult::NotOpened;
            }
            struct stat status{};
            // When `fstat` fails the size counts as 0, and only the read loop below then enforces
            // the limit.
            size = fstat(fileno(file.get()), &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
            if (size > limit)
            {
                return ReadResult::TooLarge;
            }
            char buffer[4096];
            // `text` must start empty, as its length is what the limit is checked against. The
            // check comes before each read, so `text` may pass the limit by up to one buffer
            // before the loop stops: at exactly 1048576 bytes it still reads once more.
            for (std::size_t count; text.size() <= limit &&
                                    (count = std::fread(buffer, 1, sizeof(buffer), file.get())) != 0;)
            {
                text.append(buffer, count);
            }
            if (text.size() > limit)
            {
                // The size reported is what was read, which can be less than the file's full
                // length.
                size = text.size();
                return ReadResult::TooLarge;
            }
            // `fread` returns 0 both at end of file and on error; `ferror` tells the two apart.
            return std::ferror(file.get()) == 0 ? ReadResult::Read : ReadResult::NotOpened;
        }

        // Before the logger exists (a program loads its configuration first, for the logger to
        // read) the warning goes to standard error, so that the user still learns of it.
        void WarnOfSize(const std::filesystem::path& path, std::uintmax_t size)
        {
            std::ostringstream text;
            // Streamed as a path, the name would quote itself a second time.
            text << "Configuration file '" << path.string() << "' holds " << size << " bytes, more than the "
                 << ApplicationConfigCache::s_maxFileSize << " a configuration file may hold: it is not loaded.";
            // `ORVIA_LOG` is used only once a logger exists.
            if (Log::GetApplicationLogger() != nullptr)
            {
                ORVIA_LOG(System, Warning, text.str());
                return;
            }
            // The line is built whole and written with a single `fputs`.
            std::fputs(("Warning: " + text.str() + "\n").c_str(), stderr);
            std::fflush(stderr);
        }

        // What is logged once memory ran out may find none either: the line is then left out.
        template <typename... Args>
        void LogOutOfMemory(const Args&... args)
        {
            // Only `bad_alloc` is swallowed; any other exception from logging propagates.
            try
            {
                ORVIA_LOG(System, Error, args...);
            }
            catch (const std::bad_alloc&)
            {
            }
        }
    }

    ApplicationConfigCache::~ApplicationConfigCache()
    {
        // Each config is destroyed in insertion order while the schema and document members are
        // still alive.
        for (auto& entry : m_configs)
        {
            entry.second.reset();
        }
    }

    bool ApplicationConfigCache::Initialize(const char* argv0)
    {
        // Without a usable home there is no user folder: no log file, no dump file, and
        // nothing in the current folder instead.
        const std::string& home = Environment::DirectoryCache::m_instance.m_homeDirectory.m_value;
        m_userFolder.clear();
        // The home folder is used only if UTF-8 to wide to UTF-8 reproduces it exactly, so a name
        // that does not survive the conversion yields no user folder.
        if (!home.empty() && Utilities::WideToUtf8(Utilities::Utf8ToWide(home)) == home)
        {
            // For example, "/home/u" gives L"/home/u/.orvia".
            m_userFolder = Utilities::Utf8ToWide((std::filesystem::path(home) / ".orvia").string());
        }

        m_applicationDirectory = RetrieveApplicationDirectoryPlatform();
        // The fallback takes `argv0`'s parent. "./bin/app" gives "./bin", but a bare "app" gives
        // an empty directory, so the schema path below becomes relative to the current folder.
        if (m_applicationDirectory.empty() && argv0 != nullptr)
        {
            m_applicationDirectory = std::filesystem::path(argv0).parent_path().string();
        }

        const std::filesystem::path schemaPath =
            std::filesystem::path(m_applicationDirectory) / s_schemaFolder / s_schemaFileName;
        // Any exception from loading the schema becomes a warning, so `Initialize` always returns
        // true.
        try
        {
            LoadSchema(schemaPath);
        }
        catch (...)
        {
            ORVIA_LOG(System, Warning, "Failed to load configuration schema file: '", schemaPath.string(), "'.");
        }
        return true;
    }

    void ApplicationConfigCache::LoadSchema(const std::filesystem::path& schemaPath)
    {
        std::ifstream file(schemaPath, std::ios::binary);
        if (!file.is_open())
        {
            ORVIA_LOG(System, Warning, "Can't open schema file: '", schemaPath.string(), "'.");
            return;
        }
        Serialization::JsonWrapper json;
        Serialization::JsonParseError error;
        if (!json.Parse(file, error))
        {
            ORVIA_LOG(System, Warning, "Failed to parse schema json at ", error.m_offset, ": '", error.m_message, "'.");
            return;
        }
        // The schema is replaced only after its file has parsed, which is why a failed open or
        // parse keeps the earlier one in force.
        m_schema = std::make_unique<Serialization::JsonSchemaWrapper>();
        m_schema->Compile(json);
    }

    bool ApplicationConfigCache::Load(const FileSystem::Path& path)
    {
        try
        {
            // Exceptions other than `bad_alloc` propagate to the caller.
            return LoadFile(path.GetPath());
        }
        catch (const std::bad_alloc&)
        {
            // The document in use may be half replaced: none stays in use.
            m_configJson.reset();
            LogOutOfMemory("Not enough memory to load configuration file '", path.GetPath(), "'.");
            return false;
        }
    }

    bool ApplicationConfigCache::LoadFile(const std::filesystem::path& path)
    {
        ORVIA_LOG(System, Always, "Loading configuration file from '", path, "'.");
        std::string text;
        std::uintmax_t size = 0;
        switch (ReadRegularFile(path, s_maxFileSize, text, size))
        {
        // Here and for `TooLarge`, `m_configJson` is not touched, so the previous document stays
        // in use.
        case ReadResult::NotOpened:
            ORVIA_LOG(System, Error, "Failed to open filepath '", path, "'.");
            return false;
        case ReadResult::TooLarge:
            WarnOfSize(path, size);
            return false;
        case ReadResult::Read: break;
        }
        // The old document is dropped here, before parsing, so a parse or validation failure below
        // leaves no document at all.
        m_configJson = std::make_unique<Serialization::JsonWrapper>();
        if (m_configJson->GetDocument() == nullptr)
        {
            m_configJson.reset();
            ORVIA_LOG(System, Error, "Failed to create json document.");
            return false;
        }
        Serialization::JsonParseError error;
        if (!m_configJson->Parse(text, error))
        {
            m_configJson.reset();
            ORVIA_LOG(System, Error, ConfigurationParseErrorText(error));
            return false;
        }
        // Without a compiled schema the document is accepted unchecked.
        if (!CanValidate())
        {
            ORVIA_LOG(System, Warning, "No configuration schema loaded, configuration might be invalid.");
            return true;
        }
        // Only a schema rejection writes `m_validationError` on this path; parse errors are only
        // logged.
        if (!ValidateJsonConfig(*m_configJson, m_validationError))
        {
            m_configJson.reset();
            return false;
        }
        return true;
    }

    bool ApplicationConfigCache::Load(const std::string& text)
    {
        try
        {
            return LoadText(text);
        }
        catch (const std::bad_alloc&)
        {
            m_configJson.reset();
            LogOutOfMemory("Not enough memory to load the configuration string.");
            return false;
        }
    }

    bool ApplicationConfigCache::LoadText(const std::string& text)
    {
        // The whole string is logged, at the Always level.
        ORVIA_LOG(System, Always, "Loading configuration string '", text, "'.");
        // Unlike a file load, a parse failure here also writes its text into `m_validationError`,
        // and any failure leaves no document.
        m_configJson = ParseConfigString(text, m_validationError);
        return m_configJson != nullptr;
    }

    // Being const, it can check a string without touching the configuration in use; `error` is
    // written by the failing step only.
    std::unique_ptr<Serialization::JsonWrapper> ApplicationConfigCache::ParseConfigString(const std::string& text,
                                                                                          std::string& error) const
    {
        auto json = std::make_unique<Serialization::JsonWrapper>();
        if (json->GetDocument() == nullptr)
        {
            error = "Failed to create json document.";
            return nullptr;
        }
        Serialization::JsonParseError parseError;
        if (!json->Parse(text, parseError))
        {
            error = ConfigurationParseErrorText(parseError);
            return nullptr;
        }
        if (!CanValidate())
        {
            ORVIA_LOG(System, Warning, "No configuration schema loaded, configuration might be invalid.");
            return json;
        }
        if (!ValidateJsonConfig(*json, error))
        {
            return nullptr;
        }
        return json;
    }

    bool ApplicationConfigCache::CanValidate() const
    {
        // Both the wrapper and its compiled schema must exist.
        return m_schema != nullptr && m_schema->GetSchema() != nullptr;
    }

    bool ApplicationConfigCache::ValidateJsonConfig(const Serialization::JsonWrapper& json, std::string& error) const
    {
        // Without a schema this returns false without writing `error`; both loaders test
        // `CanValidate` first, so on their paths false means the schema rejected the document.
        return CanValidate() && m_schema->Validate(json, error);
    }

    bool ApplicationConfigCache::TryGetValidationError(std::string& error) const
    {
        // An empty string means no error has been recorded.
        error = m_validationError;
        return !error.empty();
    }

    IConfig* ApplicationConfigCache::GetConfig(Types::TypeID id) const
    {
        // A linear search: the first matching entry wins, and no match gives null.
        for (const auto& [typeID, config] : m_configs)
        {
            if (typeID == id)
            {
                return config.get();
            }
        }
        return nullptr;
    }

    const rapidjson::Value* ApplicationConfigCache::GetFileObject(const Serialization::JsonWrapper& json,
                                                                  const char* name, const GUID& guid) const
    {
        const rapidjson::Document* document = json.GetDocument();
        // Any document whose root is not an object yields null rather than an error.
        if (document == nullptr || !document->IsObject())
        {
            return nullptr;
        }
        const rapidjson::Value* settings = FindMember(*document, "settings");
        if (settings == nullptr || !settings->IsArray())
        {
            return nullptr;
        }
        for (const rapidjson::Value& element : settings->GetArray())
        {
            if (!element.IsObject())
            {
                continue;
            }
            const rapidjson::Value* configuration = FindMember(element, "configuration");
            // Elements are checked in order, and the first that matches by name or by GUID wins.
            // With `[{guid: G, configuration: A}, {name: N, configuration: B}]`, looking up N with
            // G returns A. An element lacking "configuration" is skipped even when it matches.
            if (configuration != nullptr && (NameMatches(element, name) || GuidMatches(element, guid)))
            {
                return configuration;
            }
        }
        return nullptr;
    }

    bool ApplicationConfigCache::InitializeConfig(IConfig& config, const char* name, const GUID& guid) const
    {
        // Defaults are applied first, so loaded values overlay them and a config with no document
        // or no entry still holds defaults.
        config.SetDefaults();
        if (m_configJson == nullptr)
        {
            return true;
        }
        const rapidjson::Value* entry = GetFileObject(*m_configJson, name, guid);
        // A missing entry counts as success; otherwise the result is whatever `config.Load`
        // returns for the rapidjson value.
        return entry == nullptr || config.Load(entry);
    }
}
