#include "System/FileSystem/Folder.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace Orvia::System::FileSystem
{
    bool Folder::Open(const std::filesystem::path& path)
    {
        // O_PATH: the folder is only named through, never read, so that no read permission is
        // needed, as none is for a whole path through it.
        m_descriptor = FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return m_descriptor.IsOpen();
    }

    bool Folder::OpenContaining(const std::filesystem::path& path)
    {
        return Open(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
    }

    bool Folder::Remove(const std::string& name) const
    {
        return ::unlinkat(m_descriptor.Get(), name.c_str(), 0) == 0;
    }
}
