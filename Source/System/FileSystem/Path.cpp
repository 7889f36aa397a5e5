/*
 * Makes a folder exist, creating any missing parents; errors come back as false, not as
 * exceptions.
 */
#include "System/FileSystem/Path.hpp"

namespace Orvia::System::FileSystem
{
    bool Path::TryCreateIfNotExisting(const std::string& path)
    {
        std::error_code error;
        if (std::filesystem::exists(path, error))
        {
            return true;
        }
        return std::filesystem::create_directories(path, error) && !error;
    }
}
