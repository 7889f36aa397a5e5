#include "System/Log/Logger.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::System::Log
{
    // O_EXCL also refuses a dangling symbolic link, so a new log file is never created
    // through a link that points elsewhere.
    Logger::NewFileResult Logger::CreateNewFilePlatform(const std::filesystem::path& path)
    {
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0)
        {
            return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
        }
        ::close(file);
        return NewFileResult::Created;
    }

    bool Logger::QueryFilePlatform(const std::filesystem::path& path, LogFileIdentity& identity, std::uint64_t& size)
    {
        struct stat status{};
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        {
            return false;
        }
        identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
        size = static_cast<std::uint64_t>(status.st_size);
        return true;
    }
}
