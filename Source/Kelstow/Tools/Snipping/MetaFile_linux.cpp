/*
 * Linux versions of the entry checks. They use the folder descriptor with the *at calls, so names
 * resolve relative to that folder and never through a final symbolic link.
 */
#include "Kelstow/Tools/Snipping/MetaFile.hpp"

#include "System/FileSystem/FileDescriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::Kelstow::Tools::Helpers
{
    using System::FileSystem::FileDescriptor;

    EntryKind InspectEntryPlatform(int folder, const std::string& name)
    {
        struct stat status{};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // Only a missing entry counts as free. Any other failure, such as denied access,
            // reports Other, so the caller leaves the entry alone.
            return errno == ENOENT ? EntryKind::Missing : EntryKind::Other;
        }
        return S_ISREG(status.st_mode) ? EntryKind::RegularFile : EntryKind::Other;
    }

    bool ReadRegularFilePlatform(int folder, const std::string& name, std::uint64_t limit, std::string& content)
    {
        FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status{};
        // fstat on the open descriptor checks the file actually opened, so it must still be a
        // regular file even if the name changed after inspection. O_NONBLOCK keeps the open from
        // waiting on a FIFO.
        if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        {
            return false;
        }
        content.clear();
        return System::FileSystem::ReadAll(file.Get(), content, limit);
    }
}
