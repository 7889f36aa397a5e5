/*
 * Makes shortcuts on Linux as symbolic links through std::filesystem. Creation logs and drops any
 * arguments, and any failure becomes false. The existence check and the removal both read the link
 * itself through symlink_status.
 */
#include "System/FileSystem/Shortcut.hpp"

#include "System/Log/Log.hpp"

#include <filesystem>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::FileSystem::Shortcut
{
    bool CreatePlatform(const Path& target, const Path& link, const std::string& arguments)
    {
        if (!arguments.empty())
        {
            ORVIA_LOG(System, Warning, "Shortcut with arguments not supported, arguments: '", arguments,
                      "' will be ignored.");
        }
        try
        {
            std::filesystem::create_symlink(target.GetPath(), link.GetPath());
            return true;
        }
        catch (...)
        {
            // Any exception from create_symlink lands here, including an existing entry at `link`.
            return false;
        }
    }

    bool ExistsPlatform(const Path& link)
    {
        return std::filesystem::is_symlink(std::filesystem::symlink_status(link.GetPath()));
    }

    bool DeletePlatform(const Path& link)
    {
        // Checking the link first means a regular file or folder at `link` is left alone.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link.GetPath())))
        {
            return false;
        }
        return std::filesystem::remove(link.GetPath());
    }
}
