#pragma once

#include <cerrno>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::Tests
{
    // rmdir(2) as configfs answers it: a folder goes with its attribute files and its default
    // groups (here: the files and the empty folders directly inside it); a folder that holds
    // anything else stays, with ENOTEMPTY. 0 or the error number.
    inline int RemoveLikeConfigfs(const std::string& folder)
    {
        struct stat status = {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            {
                if (entry.is_symlink() || !entry.is_directory())
                {
                    continue;
                }
                ::rmdir(entry.path().c_str());
            }
            bool hasGroups = false;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            {
                hasGroups = hasGroups || entry.is_symlink() || entry.is_directory();
            }
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            {
                if (!hasGroups && entry.is_regular_file() && !entry.is_symlink())
                {
                    std::filesystem::remove(entry.path(), error);
                }
            }
        }
        return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
    }
}
