#include "System/FileSystem/ReplacementFile.hpp"

#include "System/FileSystem/Folder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Orvia::System::FileSystem
{
    namespace
    {
        // Hidden names tried before giving up: a name someone else holds is skipped.
        constexpr unsigned s_maxAttempts = 16;

        // Keeps errno across the clean-up after a failure, which may set it again.
        class KeptErrno
        {
        public:
            KeptErrno() : m_value(errno) {}
            ~KeptErrno() { errno = m_value; }
            KeptErrno(const KeptErrno&) = delete;
            KeptErrno& operator=(const KeptErrno&) = delete;

        private:
            int m_value;
        };

        enum class TargetState
        {
            Free,
            Replaceable,
            Refused,
        };

        // Nothing, a regular file or a link may be replaced; anything else stays as it is.
        TargetState InspectTarget(int folder, const std::string& name)
        {
            struct stat status{};
            if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            {
                return errno == ENOENT ? TargetState::Free : TargetState::Refused;
            }
            if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
            {
                return TargetState::Replaceable;
            }
            errno = S_ISDIR(status.st_mode) ? EISDIR : EEXIST;
            return TargetState::Refused;
        }

        // Not ending in the target's extension either: nothing that reads the folder by
        // extension takes it for a finished file.
        std::string MakeTemporaryName(const std::string& name)
        {
            std::random_device device;
            return "." + name + "." + std::to_string(device()) + ".tmp";
        }

        // The name through which a file without one can be linked into a folder.
        std::string DescriptorPath(int descriptor)
        {
            return "/proc/self/fd/" + std::to_string(descriptor);
        }

        bool LinkDescriptor(int descriptor, int folder, const std::string& name)
        {
            return ::linkat(AT_FDCWD, DescriptorPath(descriptor).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        }
    }

    ReplacementFile::~ReplacementFile()
    {
        Discard();
    }

    ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
        : m_folder(std::move(other.m_folder)), m_file(std::move(other.m_file)), m_target(std::move(other.m_target)),
          m_name(std::move(other.m_name)), m_temporary(std::exchange(other.m_temporary, {}))
    {
    }

    ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept
    {
        if (this != &other)
        {
            Discard();
            m_folder = std::move(other.m_folder);
            m_file = std::move(other.m_file);
            m_target = std::move(other.m_target);
            m_name = std::move(other.m_name);
            m_temporary = std::exchange(other.m_temporary, {});
        }
        return *this;
    }

    bool ReplacementFile::Open(const std::filesystem::path& target, mode_t mode)
    {
        Discard();
        if (target.filename().empty())
        {
            errno = EISDIR;
            return false;
        }
        Folder folder;
        const bool opened =
            folder.OpenContaining(target) && Open(folder.GetDescriptor(), target.filename().string(), mode);
        m_target = target;
        return opened;
    }

    bool ReplacementFile::Open(int folder, const std::string& name, mode_t mode)
    {
        Discard();
        if (name.empty() || name.find('/') != std::string::npos)
        {
            errno = EINVAL;
            return false;
        }
        m_folder = FileDescriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        m_target = name;
        m_name = name;
        const bool opened = m_folder.IsOpen() && InspectTarget(m_folder.Get(), m_name) != TargetState::Refused &&
                            (OpenUnnamed(mode) || OpenNamed(mode));
        if (!opened)
        {
            Discard();
        }
        return opened;
    }

    bool ReplacementFile::OpenUnnamed(mode_t mode)
    {
        FileDescriptor file(::openat(m_folder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        // The file gets its name through its link in /proc, which a sandbox may lack.
        if (!file.IsOpen() || ::faccessat(AT_FDCWD, DescriptorPath(file.Get()).c_str(), F_OK, 0) != 0)
        {
            return false;
        }
        m_file = std::move(file);
        return true;
    }

    bool ReplacementFile::OpenNamed(mode_t mode)
    {
        // Only a file system that cannot make a file without a name, or a missing /proc, leads
        // here (kernels before O_TMPFILE answer EISDIR); other failures would fail here too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        {
            return false;
        }
        for (unsigned attempt = 0; attempt < s_maxAttempts; ++attempt)
        {
            std::string name = MakeTemporaryName(m_name);
            FileDescriptor file(
                ::openat(m_folder.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (file.IsOpen())
            {
                m_file = std::move(file);
                m_temporary = std::move(name);
                return true;
            }
            if (errno != EEXIST)
            {
                return false;
            }
        }
        return false;
    }

    bool ReplacementFile::Write(std::string_view bytes)
    {
        if (!m_file.IsOpen())
        {
            errno = EBADF;
            return false;
        }
        return WriteAll(m_file.Get(), bytes);
    }

    bool ReplacementFile::Flush()
    {
        if (!m_file.IsOpen())
        {
            errno = EBADF;
            return false;
        }
        return ::fsync(m_file.Get()) == 0;
    }

    bool ReplacementFile::Commit()
    {
        if (!m_file.IsOpen())
        {
            errno = EBADF;
            return false;
        }
        // A full disk may show only at fsync; the file must be whole on the disk before it
        // takes the target's place.
        bool committed = ::fsync(m_file.Get()) == 0;
        if (committed && m_temporary.empty())
        {
            committed = LinkUnnamed();
        }
        else if (committed)
        {
            committed = m_file.Close() && InspectTarget(m_folder.Get(), m_name) != TargetState::Refused &&
                        RenameNamed();
        }
        if (!committed)
        {
            Discard();
            return false;
        }
        // Its bytes are on the disk already: closing can lose nothing more.
        m_file.Close();
        m_folder.Close();
        return true;
    }

    // The file takes the target's name by a rename, never by its link: a program that watches
    // the folder learns of a finished file from the rename (IN_MOVED_TO under the target's
    // name), as it does from editors that save by rename, while a link shows only as created
    // and the file's close comes under no name at all. A rename also replaces a target in one
    // step, which a link never does. The hidden name lasts from the link to the rename: a
    // process that ends between them leaves the whole file under it.
    bool ReplacementFile::LinkUnnamed()
    {
        if (InspectTarget(m_folder.Get(), m_name) == TargetState::Refused)
        {
            return false;
        }
        for (unsigned attempt = 0; attempt < s_maxAttempts && m_temporary.empty(); ++attempt)
        {
            std::string name = MakeTemporaryName(m_name);
            if (LinkDescriptor(m_file.Get(), m_folder.Get(), name))
            {
                m_temporary = std::move(name);
            }
            else if (errno != EEXIST)
            {
                return false;
            }
        }
        return !m_temporary.empty() && InspectTarget(m_folder.Get(), m_name) != TargetState::Refused &&
               RenameNamed();
    }

    bool ReplacementFile::RenameNamed()
    {
        if (::renameat(m_folder.Get(), m_temporary.c_str(), m_folder.Get(), m_name.c_str()) != 0)
        {
            return false;
        }
        m_temporary.clear();
        return true;
    }

    void ReplacementFile::Discard()
    {
        const KeptErrno kept;
        m_file.Close();
        if (!m_temporary.empty())
        {
            ::unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
            m_temporary.clear();
        }
        m_folder.Close();
    }
}
