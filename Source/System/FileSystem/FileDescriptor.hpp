#pragma once

#include <unistd.h>

#include <utility>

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

        void Reset()
        {
            if (m_descriptor >= 0)
            {
                ::close(m_descriptor);
                m_descriptor = -1;
            }
        }

    private:
        int m_descriptor = -1;
    };
}
