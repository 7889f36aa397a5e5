#pragma once

#include "System/FileSystem/FileDescriptor.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace Orvia::System::Device::Usb::Helpers
{
    using FileSystem::FileDescriptor;

    // Opens `relative` (components separated by '/') inside the folder `base` without following
    // a symbolic link at `base` itself or at any component below it; `flags` apply to the last
    // component. Sets errno and answers no descriptor on failure.
    FileDescriptor OpenInside(const std::string& base, std::string_view relative, int flags);

    // Makes the folders of `relative` inside `base` that are missing, each with mode 0755, and
    // appends every folder made to `created`, outermost first. False, with errno set, when a
    // component cannot be made or is something other than a folder (a symbolic link included).
    bool MakeFolders(const std::string& base, std::string_view relative, std::vector<std::string>& created);

    // Replaces the content of the attribute `relative` inside `base` with one write, without
    // following a link; an attribute that is missing is created. Logs and answers false when
    // the attribute cannot be opened or the kernel refuses the value.
    bool WriteAttribute(const std::string& base, std::string_view relative, std::string_view bytes);

    // A file written beside its target under a hidden temporary name, created exclusively with
    // mode 0644 whatever the umask, and flushed to disk. Commit renames it over the target, so
    // a symbolic link at the target is replaced, never followed. Dropped uncommitted, the
    // temporary file is removed.
    class StagedFile
    {
    public:
        StagedFile() = default;
        StagedFile(StagedFile&& other) noexcept;
        StagedFile& operator=(StagedFile&& other) = delete;
        StagedFile(const StagedFile&) = delete;
        StagedFile& operator=(const StagedFile&) = delete;
        ~StagedFile();

        // Logs and answers false when the temporary file cannot be made or written.
        bool Stage(const std::string& target, std::string_view content);
        // Logs and answers false when the rename fails.
        bool Commit();
        const std::string& GetTarget() const { return m_target; }

    private:
        std::string m_target;
        std::string m_temporary;
    };

    // Removes a file or link; true when it is gone, also when it was never there. Logs a failure.
    bool RemoveFile(const std::string& path);
    // Removes a folder through the host; true when it is gone. Logs a failure, naming the folder.
    bool RemoveFolder(const std::string& path);
    // Whether anything, a dangling link included, is at `path`.
    bool IsPresent(const std::string& path);
}
