#include "Kelstow/Tools/Snipping/MetaFile.hpp"

#include <system_error>

namespace Orvia::Kelstow::Tools::Helpers
{
    namespace
    {
        // True when the path is free or holds exactly what this program wrote there last.
        bool IsReplaceable(const std::filesystem::path& path, const std::string* previous)
        {
            std::error_code error;
            const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
            if (status.type() == std::filesystem::file_type::not_found)
            {
                return true;
            }
            if (error || previous == nullptr || status.type() != std::filesystem::file_type::regular)
            {
                return false;
            }
            std::string content;
            return ReadRegularFilePlatform(path, previous->size() + 1, content) && content == *previous;
        }

        bool WriteMetaFile(System::FileSystem::ReplacementFile& file, const std::filesystem::path& path,
                           std::string_view text, const std::string* previous)
        {
            return IsReplaceable(path, previous) && file.Open(path) && file.Write(text);
        }
    }

    bool StageMetaFile(System::FileSystem::ReplacementFile& file, const std::filesystem::path& path,
                       std::string_view text, const std::string* previous)
    {
        return WriteMetaFile(file, path, text, previous) && file.Flush();
    }

    bool ReplaceMetaFile(const std::filesystem::path& path, std::string_view text, const std::string* previous)
    {
        System::FileSystem::ReplacementFile file;
        return WriteMetaFile(file, path, text, previous) && file.Commit();
    }
}
