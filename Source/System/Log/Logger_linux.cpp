/*
 * Opens and inspects log files through POSIX calls. It makes a new file by exclusive create,
 * reopens an existing regular file for appending without following a final symbolic link, and
 * reads a file's device and inode pair with stat calls. A path query and a descriptor query both
 * fill the same LogFileIdentity form, so the two results can be compared.
 */
#include "System/Log/Logger.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::System::Log
{
    // O_EXCL also refuses a dangling symbolic link, so a new log file is never created
    // through a link that points elsewhere.
    Logger::NewFileResult Logger::CreateNewFilePlatform(const std::filesystem::path& path,
                                                        FileSystem::FileDescriptor& descriptor)
    {
        // Mode 0644 applies only when the file is created here; O_APPEND puts every write at the
        // current end of the file.
        FileSystem::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!file.IsOpen())
        {
            // EEXIST means something, a file or a link, already occupies the path, and it is told
            // apart from every other failure.
            return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
        }
        descriptor = std::move(file);
        return NewFileResult::Created;
    }

    FileSystem::FileDescriptor Logger::OpenExistingFilePlatform(const std::filesystem::path& path)
    {
        // Without O_CREAT no file is made; O_NOFOLLOW makes the open fail when the last path
        // component is a symbolic link.
        FileSystem::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
        struct stat status{};
        // fstat on the opened descriptor refuses a directory, FIFO or device even when open
        // succeeded; the empty descriptor is the failure answer.
        if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        {
            return {};
        }
        return file;
    }

    bool Logger::QueryFilePlatform(const std::filesystem::path& path, LogFileIdentity& identity, std::uint64_t& size)
    {
        struct stat status{};
        // lstat describes a link itself, so a symbolic link at the path is not a regular file and
        // gives false.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        {
            return false;
        }
        identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
        size = static_cast<std::uint64_t>(status.st_size);
        return true;
    }

    bool Logger::QueryDescriptorPlatform(const FileSystem::FileDescriptor& descriptor, LogFileIdentity& identity)
    {
        struct stat status{};
        if (::fstat(descriptor.Get(), &status) != 0)
        {
            return false;
        }
        identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
        return true;
    }
}
