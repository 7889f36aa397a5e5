// The gadget's host of the test executables: the functions of HidOverUsbHost that the installed
// program takes from HidOverUsbHost.cpp, with the test's hooks in front of the real calls.

#include "System/Device/Usb/HidOverUsbTestHost.hpp"

#include "System/Device/Usb/HidOverUsbCommand.hpp"

#include <cerrno>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using TestHost = Orvia::Tests::HidOverUsbTestHost;

    // Prefix that Locate puts in front of every absolute path; an empty value leaves the paths
    // unchanged. Each hook below is an empty std::function until it is set, and while empty the
    // real system call runs.
    std::string s_root;
    TestHost::CommandRunner s_commandRunner;
    TestHost::FolderChange s_folderMaker;
    TestHost::FolderChange s_folderRemover;
    TestHost::LinkMaker s_linkMaker;
    TestHost::FolderChange s_linkRemover;
    TestHost::WriteRefusal s_writeRefusal;
    TestHost::ChangeObserver s_changeObserver;

    // The observer sees each attempt before any hook or system call runs, so refused or failing
    // changes are recorded too.
    void Observe(const char* kind, const std::string& path, std::string_view bytes = {})
    {
        if (s_changeObserver)
        {
            s_changeObserver({kind, path, std::string(bytes)});
        }
    }

    // Reads errno right after the failed call, so no other call may come between the call and
    // Result.
    int Result(bool succeeded)
    {
        return succeeded ? 0 : errno;
    }
}

namespace Orvia::System::Device::Usb
{
    // For example, root "/tmp/t" turns "/sys/kernel/config" into "/tmp/t/sys/kernel/config".
    std::string HidOverUsbHost::Locate(std::string_view absolutePath)
    {
        return s_root + std::string(absolutePath);
    }

    bool HidOverUsbHost::RunCommand(const Command& command)
    {
        // The joined line, with single spaces between words, is only for the observer; the runner
        // gets the command unchanged.
        std::string line;
        for (const std::string& word : command)
        {
            line += (line.empty() ? "" : " ") + word;
        }
        Observe("run", line);
        if (s_commandRunner)
        {
            return s_commandRunner(command);
        }
        return Helpers::RunProgram(command, Helpers::s_programFolders);
    }

    // Hooks and observer get the full path, while the real call works relative to the folder
    // descriptor. Like Result, a hook returns 0 on success or an errno value.
    int HidOverUsbHost::MakeFolder(int folder, const std::string& name, const std::string& path)
    {
        Observe("mkdir", path);
        if (s_folderMaker)
        {
            return s_folderMaker(path);
        }
        return Result(::mkdirat(folder, name.c_str(), 0755) == 0);
    }

    int HidOverUsbHost::RemoveFolder(const std::string& path)
    {
        Observe("rmdir", path);
        if (s_folderRemover)
        {
            return s_folderRemover(path);
        }
        return Result(::rmdir(path.c_str()) == 0);
    }

    int HidOverUsbHost::MakeLink(const std::string& target, int folder, const std::string& name,
                                 const std::string& path)
    {
        Observe("link", path, target);
        if (s_linkMaker)
        {
            return s_linkMaker(target, path);
        }
        // The target is stored as given and is not passed through Locate.
        return Result(::symlinkat(target.c_str(), folder, name.c_str()) == 0);
    }

    int HidOverUsbHost::RemoveLink(const std::string& path)
    {
        Observe("unlink", path);
        if (s_linkRemover)
        {
            return s_linkRemover(path);
        }
        return Result(::unlink(path.c_str()) == 0);
    }

    // Opened without truncating: like configfs, an attribute changes only when a write is taken.
    FileSystem::FileDescriptor HidOverUsbHost::OpenAttribute(int folder, const std::string& name, const std::string&)
    {
        // O_CREAT lets an attribute appear in a plain-file tree; O_NOFOLLOW makes the open fail
        // when the name is a symlink.
        return FileSystem::FileDescriptor(
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    }

    int HidOverUsbHost::WriteAttribute(int file, const std::string& path, std::string_view bytes)
    {
        Observe("write", path, bytes);
        // A nonzero refusal is returned as the error and leaves the file as it was, though the
        // write was already observed.
        if (const int refused = s_writeRefusal ? s_writeRefusal(path, bytes) : 0; refused != 0)
        {
            return refused;
        }
        // configfs stores a value per write(2) call, and an empty write makes none.
        if (bytes.empty())
        {
            return 0;
        }
        // Only regular files are emptied first, so each write replaces the value; if fstat fails,
        // the write goes ahead without truncating.
        struct stat status = {};
        if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && ::ftruncate(file, 0) != 0)
        {
            return errno;
        }
        return Result(FileSystem::WriteAll(file, bytes));
    }

    // Refused like an attribute: the file that was to replace the target is dropped.
    int HidOverUsbHost::WriteFile(FileSystem::ReplacementFile& file, std::string_view bytes)
    {
        // This path is not observed; a replacement shows up only as the rename in ReplaceFile.
        if (const int refused = s_writeRefusal ? s_writeRefusal(file.GetTarget().string(), bytes) : 0; refused != 0)
        {
            return refused;
        }
        return Result(file.Write(bytes));
    }

    int HidOverUsbHost::ReplaceFile(FileSystem::ReplacementFile& file)
    {
        Observe("rename", file.GetTarget().string());
        return Result(file.Commit());
    }
}

namespace Orvia::Tests
{
    void HidOverUsbTestHost::SetRoot(const std::string& root)
    {
        // std::filesystem::absolute resolves a relative root against the working directory at this
        // moment.
        s_root = root.empty() ? std::string() : std::filesystem::absolute(root).string();
        // A trailing separator would double the one every absolute path starts with.
        while (s_root.size() > 1 && s_root.back() == '/')
        {
            s_root.pop_back();
        }
        // A root of "/" adds nothing, so it is cleared and paths stay as they are.
        if (s_root == "/")
        {
            s_root.clear();
        }
    }

    void HidOverUsbTestHost::SetCommandRunner(CommandRunner runner)
    {
        s_commandRunner = std::move(runner);
    }

    void HidOverUsbTestHost::SetFolderMaker(FolderChange maker)
    {
        s_folderMaker = std::move(maker);
    }

    void HidOverUsbTestHost::SetFolderRemover(FolderChange remover)
    {
        s_folderRemover = std::move(remover);
    }

    void HidOverUsbTestHost::SetLinkMaker(LinkMaker maker)
    {
        s_linkMaker = std::move(maker);
    }

    void HidOverUsbTestHost::SetLinkRemover(FolderChange remover)
    {
        s_linkRemover = std::move(remover);
    }

    void HidOverUsbTestHost::SetWriteRefusal(WriteRefusal refusal)
    {
        s_writeRefusal = std::move(refusal);
    }

    void HidOverUsbTestHost::SetChangeObserver(ChangeObserver observer)
    {
        s_changeObserver = std::move(observer);
    }

    // Hooks are process-wide statics, so any that are not reset carry over into later tests.
    void HidOverUsbTestHost::Reset()
    {
        s_root.clear();
        s_commandRunner = nullptr;
        s_folderMaker = nullptr;
        s_folderRemover = nullptr;
        s_linkMaker = nullptr;
        s_linkRemover = nullptr;
        s_writeRefusal = nullptr;
        s_changeObserver = nullptr;
    }
}
