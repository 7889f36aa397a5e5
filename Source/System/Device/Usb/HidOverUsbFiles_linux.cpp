#include "System/Device/Usb/HidOverUsbFiles.hpp"

#include "System/Device/Usb/HidOverUsbHost.hpp"
#include "System/Device/Usb/HidOverUsbMessage.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::System::Device::Usb::Helpers
{
    namespace
    {
        constexpr int s_folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

        // The components of `relative`, empty ones dropped.
        std::vector<std::string> Split(std::string_view relative)
        {
            std::vector<std::string> components;
            std::size_t start = 0;
            while (start <= relative.size())
            {
                const std::size_t end = std::min(relative.find('/', start), relative.size());
                if (end > start)
                {
                    components.emplace_back(relative.substr(start, end - start));
                }
                start = end + 1;
            }
            return components;
        }

        std::string Reason(int error)
        {
            return std::strerror(error);
        }

        bool IsDigit(char c)
        {
            return c >= '0' && c <= '9';
        }

        // The ending of the hidden name the replacement writer gives a file before it takes its
        // target's name: a decimal number and ".tmp". No other name is ours.
        bool IsTemporaryEnding(std::string_view ending)
        {
            constexpr std::string_view writer = ".tmp";
            if (!ending.ends_with(writer))
            {
                return false;
            }
            const std::string_view number = ending.substr(0, ending.size() - writer.size());
            return !number.empty() && std::all_of(number.begin(), number.end(), IsDigit);
        }

        // Whether `name` in `folder` is a regular file that holds what a stopped write of ours
        // leaves (RemoveLeftoverTemporaries); its status goes to `status`.
        bool HoldsStoppedWrite(int folder, const std::string& name, std::string_view text, bool anyEnding,
                               struct stat& status)
        {
            // Not blocking on a FIFO that someone put under such a name.
            const FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            std::string content;
            if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
                !FileSystem::ReadAll(file.Get(), content, text.size() + 1))
            {
                return false;
            }
            if (content.size() > text.size())
            {
                return anyEnding && content.starts_with(text);
            }
            return text.starts_with(content);
        }

        // Calls `visit` with the folder and the path of every leftover of a stopped write of
        // `target` (RemoveLeftoverTemporaries).
        void ForEachLeftover(const std::string& target, std::string_view text, bool anyEnding,
                             const std::function<void(int, const std::string&, const struct stat&)>& visit)
        {
            const std::size_t slash = target.rfind('/');
            const std::string folderPath = target.substr(0, slash);
            const std::string prefix = "." + target.substr(slash + 1) + ".";
            const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0)
            {
                return;
            }
            // The stream owns the descriptor from here on.
            const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(folder), ::closedir);
            if (!entries)
            {
                ::close(folder);
                return;
            }
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(entries.get()))
            {
                const std::string_view name = entry->d_name;
                if (name.starts_with(prefix) && IsTemporaryEnding(name.substr(prefix.size())))
                {
                    names.emplace_back(name);
                }
            }
            for (const std::string& name : names)
            {
                struct stat status = {};
                if (HoldsStoppedWrite(folder, name, text, anyEnding, status))
                {
                    visit(folder, folderPath + "/" + name, status);
                }
            }
        }

        // Whether nothing is at `path`. A failed removal says so only for some causes: a
        // read-only file system refuses the removal before it looks the name up.
        bool IsAbsent(const std::string& path)
        {
            struct stat status = {};
            return ::lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
        }

        // A path that is not there counts as removed, whatever the removal answered: a read-only
        // folder answers EROFS even for a name it does not hold.
        bool IsGone(const std::string& path, int error, const std::string& what)
        {
            if (error == 0 || error == ENOENT || IsAbsent(path))
            {
                return true;
            }
            ReportError("Failed to remove " + what + "'" + path + "': " + Reason(error) + ".");
            return false;
        }
    }

    FileDescriptor OpenInside(const std::string& base, std::string_view relative, int flags)
    {
        FileDescriptor folder(::open(base.c_str(), s_folderFlags));
        const std::vector<std::string> components = Split(relative);
        for (std::size_t index = 0; folder.IsOpen() && index < components.size(); ++index)
        {
            const bool last = index + 1 == components.size();
            folder = FileDescriptor(::openat(folder.Get(), components[index].c_str(),
                                             last ? (flags | O_NOFOLLOW | O_CLOEXEC) : s_folderFlags, 0644));
        }
        return folder;
    }

    bool MakeFolders(const std::string& base, std::string_view relative, std::vector<std::string>& created)
    {
        FileDescriptor folder(::open(base.c_str(), s_folderFlags));
        std::string path = base;
        for (const std::string& component : Split(relative))
        {
            if (!folder.IsOpen())
            {
                return false;
            }
            path += "/" + component;
            struct stat status = {};
            if (::fstatat(folder.Get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            {
                const int error = HidOverUsbHost::MakeFolder(folder.Get(), component, path);
                if (error == 0)
                {
                    created.push_back(path);
                }
                else if (error != EEXIST)
                {
                    errno = error;
                    return false;
                }
            }
            folder = FileDescriptor(::openat(folder.Get(), component.c_str(), s_folderFlags));
        }
        return folder.IsOpen();
    }

    bool WriteAttribute(const std::string& base, std::string_view relative, std::string_view bytes, int accepted)
    {
        const std::string path = base + "/" + std::string(relative);
        const std::size_t slash = relative.rfind('/');
        const std::string_view folderPart = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
        const std::string name(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
        const FileDescriptor folder = OpenInside(base, folderPart, s_folderFlags);
        FileDescriptor file = folder.IsOpen() ? HidOverUsbHost::OpenAttribute(folder.Get(), name, path) : FileDescriptor();
        if (!file.IsOpen())
        {
            ReportError("Failed to open file '" + path + "': " + Reason(errno) + ".");
            return false;
        }
        int error = HidOverUsbHost::WriteAttribute(file.Get(), path, bytes);
        if (error == 0 && !file.Close())
        {
            error = errno;
        }
        if (error != 0 && error != accepted)
        {
            ReportError("Failed to write content to file '" + path + "': " + Reason(error) + ".");
            return false;
        }
        return true;
    }

    std::optional<std::string> ReadAttribute(const std::string& base, std::string_view relative)
    {
        const FileDescriptor file = OpenInside(base, relative, O_RDONLY);
        if (!file.IsOpen())
        {
            return std::nullopt;
        }
        std::string content;
        if (!FileSystem::ReadAll(file.Get(), content))
        {
            return std::nullopt;
        }
        return content;
    }

    bool HoldsValue(const std::optional<std::string>& content, std::string_view value)
    {
        return content && (*content == value || (content->size() == value.size() + 1 && content->starts_with(value) &&
                                                 content->back() == '\n'));
    }

    bool StagedFile::Stage(const std::string& target, std::string_view content)
    {
        if (!m_file.Open(target, 0644))
        {
            ReportError("Failed to open file '" + target + "': " + Reason(errno) + ".");
            return false;
        }
        // Files that every user's udev and systemd read: the umask of whoever runs the tool
        // has no say.
        int error = ::fchmod(m_file.GetDescriptor(), 0644) == 0 ? HidOverUsbHost::WriteFile(m_file, content) : errno;
        if (error == 0 && !m_file.Flush())
        {
            error = errno;
        }
        if (error != 0)
        {
            m_file.Discard();
            ReportError("Failed to write content to file '" + target + "': " + Reason(error) + ".");
            return false;
        }
        return true;
    }

    bool StagedFile::Commit()
    {
        if (const int error = HidOverUsbHost::ReplaceFile(m_file); error != 0)
        {
            ReportError("Failed to write content to file '" + GetTarget() + "': " + Reason(error) + ".");
            return false;
        }
        return true;
    }

    void RemoveLeftoverTemporaries(const std::string& target, std::string_view text, bool anyEnding)
    {
        ForEachLeftover(target, text, anyEnding, [](int folder, const std::string& path, const struct stat& read) {
            const std::string name = path.substr(path.rfind('/') + 1);
            // Only the file whose content was read goes: one put under the name meanwhile stays.
            // unlink(2) removes a link itself, so an entry swapped for one is never followed.
            struct stat status = {};
            if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_dev != read.st_dev ||
                status.st_ino != read.st_ino)
            {
                return;
            }
            if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
            {
                ReportWarning("Failed to remove '" + path + "': " + Reason(errno) + ".");
            }
        });
    }

    bool IsInstalled(const std::string& path, std::string_view content)
    {
        const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status = {};
        std::string held;
        return file.IsOpen() && ::fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode) &&
               (status.st_mode & 07777) == 0644 && static_cast<std::uint64_t>(status.st_size) == content.size() &&
               FileSystem::ReadAll(file.Get(), held, content.size() + 1) && held == content;
    }

    bool MakeLink(const std::string& base, std::string_view folder, const std::string& name,
                  const std::string& target)
    {
        const std::string path = base + "/" + std::string(folder) + "/" + name;
        const FileDescriptor opened = OpenInside(base, folder, s_folderFlags);
        const int error = opened.IsOpen() ? HidOverUsbHost::MakeLink(target, opened.Get(), name, path) : errno;
        if (error != 0)
        {
            ReportError("Failed to link '" + path + "' to '" + target + "': " + Reason(error) + ".");
            return false;
        }
        return true;
    }

    bool RemoveLink(const std::string& path)
    {
        return IsGone(path, HidOverUsbHost::RemoveLink(path), "");
    }

    bool RemoveFile(const std::string& path)
    {
        return IsGone(path, ::unlink(path.c_str()) == 0 ? 0 : errno, "");
    }

    bool RemoveFolder(const std::string& path)
    {
        return IsGone(path, HidOverUsbHost::RemoveFolder(path), "folder ");
    }

    bool IsPresent(const std::string& path)
    {
        struct stat status = {};
        return ::lstat(path.c_str(), &status) == 0;
    }
}
