#include "System/Device/Usb/HidOverUsbFiles.hpp"

#include "System/Device/Usb/HidOverUsbHost.hpp"
#include "System/Device/Usb/HidOverUsbMessage.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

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
            if (::mkdirat(folder.Get(), component.c_str(), 0755) == 0)
            {
                created.push_back(path);
            }
            else if (errno != EEXIST)
            {
                return false;
            }
            folder = FileDescriptor(::openat(folder.Get(), component.c_str(), s_folderFlags));
        }
        return folder.IsOpen();
    }

    bool WriteAttribute(const std::string& base, std::string_view relative, std::string_view bytes)
    {
        const std::string path = base + "/" + std::string(relative);
        FileDescriptor file = OpenInside(base, relative, O_WRONLY | O_CREAT | O_TRUNC);
        if (!file.IsOpen())
        {
            ReportError("Failed to open file '" + path + "': " + Reason(errno) + ".");
            return false;
        }
        // configfs stores an attribute per write(2) call: the value goes out in one.
        int error = HidOverUsbHost::RefusedWrite(path);
        if (error == 0 && !FileSystem::WriteAll(file.Get(), bytes))
        {
            error = errno == 0 ? EIO : errno;
        }
        if (error == 0 && !file.Close())
        {
            error = errno;
        }
        if (error != 0)
        {
            ReportError("Failed to write content to file '" + path + "': " + Reason(error) + ".");
            return false;
        }
        return true;
    }

    StagedFile::StagedFile(StagedFile&& other) noexcept
        : m_target(std::move(other.m_target)), m_temporary(std::exchange(other.m_temporary, {}))
    {
    }

    StagedFile::~StagedFile()
    {
        if (!m_temporary.empty())
        {
            ::unlink(m_temporary.c_str());
        }
    }

    bool StagedFile::Stage(const std::string& target, std::string_view content)
    {
        m_target = target;
        const std::size_t slash = target.rfind('/');
        // Hidden, and not ending in ".rules" or ".service": neither udev nor systemd reads it.
        std::string temporary = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
        FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
        if (!file.IsOpen())
        {
            ReportError("Failed to open file '" + target + "': " + Reason(errno) + ".");
            return false;
        }
        m_temporary = temporary;
        if (::fchmod(file.Get(), 0644) != 0 || !FileSystem::WriteAll(file.Get(), content) || ::fsync(file.Get()) != 0 ||
            !file.Close())
        {
            ReportError("Failed to write content to file '" + target + "': " + Reason(errno) + ".");
            return false;
        }
        return true;
    }

    bool StagedFile::Commit()
    {
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        {
            ReportError("Failed to write content to file '" + m_target + "': " + Reason(errno) + ".");
            return false;
        }
        m_temporary.clear();
        return true;
    }

    bool RemoveFile(const std::string& path)
    {
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        {
            return true;
        }
        ReportError("Failed to remove '" + path + "': " + Reason(errno) + ".");
        return false;
    }

    bool RemoveFolder(const std::string& path)
    {
        const int error = HidOverUsbHost::RemoveFolder(path);
        if (error == 0 || error == ENOENT)
        {
            return true;
        }
        ReportError("Failed to remove folder '" + path + "': " + Reason(error) + ".");
        return false;
    }

    bool IsPresent(const std::string& path)
    {
        struct stat status = {};
        return ::lstat(path.c_str(), &status) == 0;
    }
}
