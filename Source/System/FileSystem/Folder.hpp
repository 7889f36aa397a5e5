#pragma once

#include "System/FileSystem/FileDescriptor.hpp"

#include <filesystem>
#include <string>

namespace Orvia::System::FileSystem
{
    // A folder held open to work in by the names of its entries. A folder whose path fits in
    // PATH_MAX can be opened, but a file in it is reached by its whole path only while that
    // fits too: through the folder it is reached whatever the length of the folder's path.
    // Move-only; closed by its owner.
    class Folder
    {
    public:
        // Opens the folder at `path`, after following links; a relative path is taken from the
        // current folder. Closes the one held before. False, with errno set, when there is no
        // folder there to open.
        bool Open(const std::filesystem::path& path);
        // Opens the folder that holds the last part of `path`: its parent, or the current folder
        // for a bare name.
        bool OpenContaining(const std::filesystem::path& path);

        bool IsOpen() const { return m_descriptor.IsOpen(); }
        // For the *at calls; -1 unless open, which fails each of them with EBADF.
        int GetDescriptor() const { return m_descriptor.Get(); }

        // Removes the entry `name` of the folder, unless that is a folder itself; a link is
        // removed, not followed. False, with errno set, when it cannot.
        bool Remove(const std::string& name) const;

    private:
        FileDescriptor m_descriptor;
    };
}
