#pragma once

#include <filesystem>
#include <string>

namespace Orvia::System::FileSystem
{
    // The framework's file-system path.
    class Path
    {
    public:
        Path() = default;
        Path(const std::filesystem::path& path) : m_path(path) {}

        const std::filesystem::path& GetPath() const { return m_path; }
        std::string GetString() const { return m_path.string(); }

        // Makes sure the folder `path` exists, creating it with every missing parent; false when
        // it is missing and cannot be created.
        static bool TryCreateIfNotExisting(const std::string& path);

    private:
        std::filesystem::path m_path;
    };
}
