#include "Kelstow/Tools/Snipping/MetaFile.hpp"

#include "System/FileSystem/FileDescriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::Kelstow::Tools::Helpers
{
    using System::FileSystem::FileDescriptor;

    bool ReadRegularFilePlatform(const std::filesystem::path& path, std::uint64_t limit, std::string& content)
    {
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status{};
        if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        {
            return false;
        }
        content.clear();
        char buffer[4096];
        while (content.size() < limit)
        {
            const ssize_t count = ::read(file.Get(), buffer, sizeof(buffer));
            if (count < 0 && errno == EINTR)
            {
                continue;
            }
            if (count < 0)
            {
                return false;
            }
            if (count == 0)
            {
                break;
            }
            content.append(buffer, static_cast<std::size_t>(count));
        }
        if (content.size() > limit)
        {
            content.resize(limit);
        }
        return true;
    }
}
