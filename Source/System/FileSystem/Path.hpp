#pragma once

#include <filesystem>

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

    private:
        std::filesystem::path m_path;
    };
}
