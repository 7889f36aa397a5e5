/*
 * Forwards each public shortcut call to the matching Platform function and returns its result
 * unchanged, so callers stay free of platform code.
 */
#include "System/FileSystem/Shortcut.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::FileSystem::Shortcut
{
    bool Create(const Path& target, const Path& link, const std::string& arguments)
    {
        return CreatePlatform(target, link, arguments);
    }

    bool Exists(const Path& link)
    {
        return ExistsPlatform(link);
    }

    bool Delete(const Path& link)
    {
        return DeletePlatform(link);
    }
}
