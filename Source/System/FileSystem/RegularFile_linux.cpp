#include "System/FileSystem/RegularFile.hpp"

#include "System/FileSystem/FileDescriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvia::System::FileSystem
{
    namespace
    {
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
        FileDescriptor descriptor(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!descriptor.IsOpen() || !IsRegularFile(descriptor.Get()))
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
