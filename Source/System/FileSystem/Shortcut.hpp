#pragma once

#include "System/FileSystem/Path.hpp"

#include <string>

// Shortcuts: named file-system entries that point at another path. Here a shortcut is a
// symbolic link holding the target exactly as given.
namespace Orvia::System::FileSystem::Shortcut
{
    // Makes the link `link` to `target`; false when anything is in the way. A link cannot
    // carry arguments: non-empty `arguments` are reported and dropped.
    bool Create(const Path& target, const Path& link, const std::string& arguments);
    // Whether `link` itself is a symbolic link, whether or not its target exists.
    bool Exists(const Path& link);
    // Removes `link` when it is a symbolic link (never its target); false when it is none.
    // Both raise std::filesystem::filesystem_error when the entry cannot be examined or removed.
    bool Delete(const Path& link);

    bool CreatePlatform(const Path& target, const Path& link, const std::string& arguments);
    bool ExistsPlatform(const Path& link);
    bool DeletePlatform(const Path& link);
}
