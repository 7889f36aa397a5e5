#include "Multimedia/ReplacementFile.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::Multimedia::Helpers
{
    namespace
    {
        // Names tried before giving up: a name someone else holds is skipped.
        constexpr unsigned s_maxAttempts = 16;

        // A hidden name in the target's folder, so that a half-written image never shows up
        // beside the finished ones under a name a reader would pick.
        std::filesystem::path MakeTemporaryPath(const std::filesystem::path& target, std::uint32_t suffix)
        {
            std::filesystem::path path = target.parent_path();
            path /= "." + target.filename().string() + "." + std::to_string(suffix) + ".tmp";
            return path;
        }

        // Nothing, a regular file or a link may be replaced; anything else stays as it is.
        bool IsReplaceable(const std::filesystem::path& target)
        {
            struct stat status{};
            if (::lstat(target.c_str(), &status) != 0)
            {
                return errno == ENOENT;
            }
            return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
        }
    }

    ReplacementFile::~ReplacementFile()
    {
        Discard();
    }

    ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
        : m_target(std::move(other.m_target)), m_path(std::move(other.m_path)), m_stream(std::move(other.m_stream))
    {
        other.m_path.clear();
    }

    ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept
    {
        if (this != &other)
        {
            Discard();
            m_target = std::move(other.m_target);
            m_path = std::move(other.m_path);
            m_stream = std::move(other.m_stream);
            other.m_path.clear();
        }
        return *this;
    }

    bool ReplacementFile::Open(const std::filesystem::path& target)
    {
        Discard();
        if (target.filename().empty() || !IsReplaceable(target))
        {
            return false;
        }
        std::random_device device;
        std::mt19937 generator(device());
        for (unsigned attempt = 0; attempt < s_maxAttempts; ++attempt)
        {
            const std::filesystem::path path = MakeTemporaryPath(target, static_cast<std::uint32_t>(generator()));
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (descriptor < 0)
            {
                if (errno == EEXIST)
                {
                    continue;
                }
                return false;
            }
            m_stream.reset(::fdopen(descriptor, "wb"));
            if (!m_stream)
            {
                ::close(descriptor);
                ::unlink(path.c_str());
                return false;
            }
            m_target = target;
            m_path = path;
            return true;
        }
        return false;
    }

    bool ReplacementFile::Commit()
    {
        if (!m_stream)
        {
            return false;
        }
        // A full disk may show only when the data is flushed, or even only at fsync.
        const bool written = std::fflush(m_stream.get()) == 0 && ::fsync(::fileno(m_stream.get())) == 0 &&
                             std::fclose(m_stream.release()) == 0;
        if (!written || !IsReplaceable(m_target) || ::rename(m_path.c_str(), m_target.c_str()) != 0)
        {
            Discard();
            return false;
        }
        m_path.clear();
        return true;
    }

    void ReplacementFile::Discard()
    {
        m_stream.reset();
        if (!m_path.empty())
        {
            ::unlink(m_path.c_str());
            m_path.clear();
        }
    }
}
