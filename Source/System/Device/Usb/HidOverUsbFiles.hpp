#pragma once

#include "System/FileSystem/FileDescriptor.hpp"
#include "System/FileSystem/ReplacementFile.hpp"

#include <optional>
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

    // Makes the folders of `relative` inside `base` that are missing, through the host, and
    // appends every folder made to `created`, outermost first. False, with errno set, when a
    // component cannot be made or is something other than a folder (a symbolic link included).
    bool MakeFolders(const std::string& base, std::string_view relative, std::vector<std::string>& created);

    // Replaces the content of the attribute `relative` inside `base` with one write, without
    // following a link; an attribute that is missing is created. Logs and answers false when
    // the attribute cannot be opened or the kernel refuses the value; a refusal with the error
    // number `accepted` (one that means the value is in place already) counts as success.
    bool WriteAttribute(const std::string& base, std::string_view relative, std::string_view bytes, int accepted = 0);

    // The content of the file `relative` inside `base`, read without following a link; nothing,
    // with errno set, when it cannot be opened or read.
    std::optional<std::string> ReadAttribute(const std::string& base, std::string_view relative);

    // Whether an attribute holds `value`: configfs shows most values followed by a line feed.
    bool HoldsValue(const std::optional<std::string>& content, std::string_view value);

    // A file the gadget installs (the udev rule, the systemd unit), written through the host
    // with mode 0644 whatever the umask and flushed to disk before it has a name, so that
    // neither udev nor systemd sees it until Commit puts it at its target. A link at the target
    // is replaced, never followed. Dropped uncommitted, it leaves nothing.
    class StagedFile
    {
    public:
        // Logs and answers false when the file cannot be made or written.
        bool Stage(const std::string& target, std::string_view content);
        // Logs and answers false when the file cannot take the target's place.
        bool Commit();
        std::string GetTarget() const { return m_file.GetTarget().string(); }

    private:
        FileSystem::ReplacementFile m_file;
    };

    // Removes the files that a run stopped while writing `target` left beside it, never through
    // a link; a failure gives a Warning. They bear the hidden name of the replacement writer
    // (".", the target's name, ".", a decimal number, ".tmp"), and only regular files whose
    // content a stopped write of ours leaves are counted: nothing, or a beginning of `text`;
    // with `anyEnding`, also `text` followed by anything else (a unit names the program that
    // wrote it, so only its first lines are known). A file under any other name (a person's
    // backup such as ".99-hidg.rules.backup"), a person's file that merely has such a name, and
    // a symbolic link are never counted.
    void RemoveLeftoverTemporaries(const std::string& target, std::string_view text, bool anyEnding);

    // Whether `path` is a regular file of mode 0644 holding exactly `content`, as Stage and
    // Commit leave it; a symbolic link is never followed.
    bool IsInstalled(const std::string& path, std::string_view content);

    // Makes the symbolic link `name` in the folder `folder` inside `base` (no link followed on
    // the way), pointing at `target`, through the host. Logs and answers false when it cannot.
    bool MakeLink(const std::string& base, std::string_view folder, const std::string& name,
                  const std::string& target);
    // Removes a link of a configfs configuration through the host; true when it is gone, also
    // when it was never there. Logs a failure.
    bool RemoveLink(const std::string& path);

    // Removes a file or link; true when it is gone, also when it was never there (whatever its
    // folder allows: a read-only one refuses even a name it does not hold). Logs a failure.
    bool RemoveFile(const std::string& path);
    // Removes a folder through the host; true when it is gone, also when it was never there.
    // Logs a failure, naming the folder.
    bool RemoveFolder(const std::string& path);
    // Whether anything, a dangling link included, is at `path`.
    bool IsPresent(const std::string& path);
}
