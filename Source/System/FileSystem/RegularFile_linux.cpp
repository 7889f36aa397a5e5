#include "System/FileSystem/RegularFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace Orvia::System::FileSystem
{
    namespace
    {
        // A descriptor owned until a stream takes it over.
        class Descriptor
        {
        public:
            explicit Descriptor(int value) : m_value(value) {}
            ~Descriptor()
            {
                if (m_value >= 0)
                {
                    close(m_value);
                }
            }
            Descriptor(const Descriptor&) = delete;
            Descriptor& operator=(const Descriptor&) = delete;

            int Get() const { return m_value; }
            int Release() { return std::exchange(m_value, -1); }

        private:
            int m_value;
        };

        bool IsRegularFile(int descriptor)
        {
            struct stat status{};
            return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
        }
    }

    InputStream OpenRegularFile(const std::filesystem::path& path)
    {
        // Without O_NONBLOCK the open of a FIFO waits for a writer; on a regular file the flag
        // changes nothing.
        Descriptor descriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (descriptor.Get() < 0 || !IsRegularFile(descriptor.Get()))
        {
            return nullptr;
        }
        InputStream stream(fdopen(descriptor.Get(), "rb"));
        if (stream)
        {
            descriptor.Release();
        }
        return stream;
    }
}
