#pragma once

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

namespace Orvia::System::FileSystem
{
    // An open file descriptor, closed by its owner.
    class FileDescriptor
    {
    public:
        FileDescriptor() = default;
        explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
        ~FileDescriptor() { Reset(); }

        FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
        FileDescriptor& operator=(FileDescriptor&& other) noexcept
        {
            if (this != &other)
            {
                Reset();
                m_descriptor = std::exchange(other.m_descriptor, -1);
            }
            return *this;
        }
        FileDescriptor(const FileDescriptor&) = delete;
        FileDescriptor& operator=(const FileDescriptor&) = delete;

        int Get() const { return m_descriptor; }
        bool IsOpen() const { return m_descriptor >= 0; }

        // Closes now; false when close(2) reports an error, such as written data the kernel
        // refused late. Nothing open counts as closed.
        bool Close()
        {
            if (m_descriptor < 0)
            {
                return true;
            }
            return ::close(std::exchange(m_descriptor, -1)) == 0;
        }

        void Reset() { Close(); }
        // Hands the descriptor over to a new owner, such as a stream.
        int Release() { return std::exchange(m_descriptor, -1); }

    private:
        int m_descriptor = -1;
    };

    // Appends what the descriptor holds to `content` up to its end, or until `content` holds
    // `limit` bytes (what lies beyond is left out), going on after interrupted reads. False,
    // with errno set, when a read fails.
    inline bool ReadAll(int descriptor, std::string& content,
                        std::uint64_t limit = std::numeric_limits<std::uint64_t>::max())
    {
        char buffer[4096];
        while (content.size() < limit)
        {
            const ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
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

    // Writes all of `bytes`, going on after interrupted or partial writes. False, with errno
    // set (EIO where a write took nothing without an error), when it cannot. Safe in a signal
    // handler: it allocates nothing and takes no lock.
    inline bool WriteAll(int descriptor, std::string_view bytes) noexcept
    {
        while (!bytes.empty())
        {
            const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
            {
                continue;
            }
            if (written == 0)
            {
                errno = EIO;
            }
            if (written <= 0)
            {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }
}
