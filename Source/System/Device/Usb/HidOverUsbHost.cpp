/*
 * Carries out the host calls on the running system itself. Each change calls the matching POSIX
 * function and turns its success into 0, or into the errno left by that failed call, through
 * Result. The path arguments meant for messages and for a test host go unused here: the change
 * goes through the folder descriptor, Locate keeps paths as they are, and RunCommand searches
 * Helpers::s_programFolders.
 */
#include "System/Device/Usb/HidOverUsbHost.hpp"

#include "System/Device/Usb/HidOverUsbCommand.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::System::Device::Usb
{
    namespace
    {
        int Result(bool succeeded)
        {
            // errno is read only after the wrapped call has already returned, so a failure reports
            // that call's error; a success gives 0 whatever errno still holds.
            return succeeded ? 0 : errno;
        }
    }

    std::string HidOverUsbHost::Locate(std::string_view absolutePath)
    {
        // No translation: on the real system every path already lies where it is named.
        return std::string(absolutePath);
    }

    bool HidOverUsbHost::RunCommand(const Command& command)
    {
        return Helpers::RunProgram(command, Helpers::s_programFolders);
    }

    int HidOverUsbHost::MakeFolder(int folder, const std::string& name, const std::string&)
    {
        // The created folder gets mode 0755 narrowed by the process umask, as mkdirat always
        // applies it.
        return Result(::mkdirat(folder, name.c_str(), 0755) == 0);
    }

    int HidOverUsbHost::RemoveFolder(const std::string& path)
    {
        return Result(::rmdir(path.c_str()) == 0);
    }

    int HidOverUsbHost::MakeLink(const std::string& target, int folder, const std::string& name, const std::string&)
    {
        return Result(::symlinkat(target.c_str(), folder, name.c_str()) == 0);
    }

    int HidOverUsbHost::RemoveLink(const std::string& path)
    {
        return Result(::unlink(path.c_str()) == 0);
    }

    FileSystem::FileDescriptor HidOverUsbHost::OpenAttribute(int folder, const std::string& name, const std::string&)
    {
        // O_TRUNC empties an existing value before the write, O_NOFOLLOW makes a link at `name`
        // fail to open, and O_CLOEXEC closes the descriptor across exec.
        return FileSystem::FileDescriptor(
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    }

    int HidOverUsbHost::WriteAttribute(int file, const std::string&, std::string_view bytes)
    {
        return Result(FileSystem::WriteAll(file, bytes));
    }

    int HidOverUsbHost::WriteFile(FileSystem::ReplacementFile& file, std::string_view bytes)
    {
        return Result(file.Write(bytes));
    }

    int HidOverUsbHost::ReplaceFile(FileSystem::ReplacementFile& file)
    {
        return Result(file.Commit());
    }
}
