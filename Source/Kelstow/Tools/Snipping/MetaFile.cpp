#include "Kelstow/Tools/Snipping/MetaFile.hpp"

#include <system_error>

namespace Orvia::Kelstow::Tools::Helpers
{
    namespace
    {
        // Names tried for the new file before giving up: a name someone else took is skipped.
        constexpr unsigned s_maxTemporaryNames = 16;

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

        std::filesystem::path MakeTemporaryPath(const std::filesystem::path& path, unsigned attempt)
        {
            std::filesystem::path temporary = path;
            temporary += ".tmp" + std::to_string(attempt);
            return temporary;
        }
    }

    bool ReplaceMetaFile(const std::filesystem::path& path, std::string_view text, const std::string* previous)
    {
        if (!IsReplaceable(path, previous))
        {
            return false;
        }
        for (unsigned attempt = 0; attempt < s_maxTemporaryNames; ++attempt)
        {
            const std::filesystem::path temporary = MakeTemporaryPath(path, attempt);
            const NewFileResult result = WriteNewFilePlatform(temporary, text);
            if (result == NewFileResult::Exists)
            {
                continue;
            }
            if (result == NewFileResult::Failed)
            {
                return false;
            }
            std::error_code error;
            std::filesystem::rename(temporary, path, error);
            if (error)
            {
                std::filesystem::remove(temporary, error);
                return false;
            }
            return true;
        }
        return false;
    }
}
