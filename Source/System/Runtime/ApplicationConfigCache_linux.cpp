/*
 * Finds the running executable's directory by reading the /proc/self/exe link.
 */
#include "System/Runtime/ApplicationConfigCache.hpp"

#include <climits>
#include <filesystem>
#include <unistd.h>

namespace Orvia::System::Runtime
{
    std::string ApplicationConfigCache::RetrieveApplicationDirectoryPlatform() const
    {
        char target[PATH_MAX + 1];
        // `readlink` adds no terminator, hence the extra byte. A failure yields an empty result,
        // so `Initialize` falls back to `argv0`.
        const ssize_t length = readlink("/proc/self/exe", target, PATH_MAX);
        if (length <= 0)
        {
            return {};
        }
        target[length] = '\0';
        return std::filesystem::path(target).parent_path().string();
    }
}
