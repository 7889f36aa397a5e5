#pragma once

#include "System/FileSystem/FileDescriptor.hpp"

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace Orvia::System::FileSystem
{
    // A new file that takes a target path's place only once it is complete and on the disk, so
    // that a failed write, or a process that dies while writing, leaves neither a partial file
    // nor a changed target.
    //
    // The file is made without a name in the target's folder and gets one only when it is
    // committed: a process that ends before then leaves nothing. Committed, the whole file
    // takes a hidden name that no reader picks (".", the target's name, a random number,
    // ".tmp") and then the target's by a rename, so that a program watching the folder sees
    // it arrive finished (IN_MOVED_TO under the target's name); a process that ends between
    // the two leaves the whole file under the hidden name. Where the file system cannot make
    // a file without a name, it is made under the hidden name at once, removed on a discard.
    // A target that is replaced is never written through: a link there is replaced, not
    // followed; a folder, a device, a pipe or a socket there is refused.
    //
    // Move-only; a file not committed is discarded when its owner goes. Several files can be
    // written and flushed first and committed one after the other, so that a failure before
    // the first commit leaves every target as it was.
    class ReplacementFile
    {
    public:
        ReplacementFile() = default;
        ~ReplacementFile();
        ReplacementFile(ReplacementFile&& other) noexcept;
        ReplacementFile& operator=(ReplacementFile&& other) noexcept;
        ReplacementFile(const ReplacementFile&) = delete;
        ReplacementFile& operator=(const ReplacementFile&) = delete;

        // Makes the new file for `target` in its folder, with `mode` less the umask (fchmod on
        // the descriptor sets another). Discards a file opened before. False, with errno set,
        // when the folder cannot take the file or something other than a regular file or a
        // link is at the target (EISDIR for a folder, EEXIST for anything else).
        bool Open(const std::filesystem::path& target, mode_t mode = 0666);
        // The same for the file `name` in the folder open at `folder` (O_PATH is enough), of
        // which the file keeps a descriptor of its own for every later step: a folder whose path
        // is near PATH_MAX takes the file as any other does. GetTarget() answers the name.
        // EINVAL for a name that is not a single entry's, EBADF for a folder not open.
        bool Open(int folder, const std::string& name, mode_t mode = 0666);

        bool IsOpen() const { return m_file.IsOpen(); }
        // The new file, open for writing; -1 unless open.
        int GetDescriptor() const { return m_file.Get(); }
        const std::filesystem::path& GetTarget() const { return m_target; }

        // Writes all of `bytes` at the file's position. False, with errno set, when it cannot.
        bool Write(std::string_view bytes);

        // Puts what was written on the disk now, so that a later Commit has little more to do
        // than name the file: where several files are committed together, a full disk shows
        // before the first of them takes its target's place. False, with errno set.
        bool Flush();

        // Flushes the file to the disk and puts it at the target, replacing what is there when
        // that is still a regular file or a link. False, with errno set and the new file
        // discarded, when any of that fails; the target then stays as it was.
        bool Commit();

        // Drops the new file, if any, leaving nothing of it behind.
        void Discard();

    private:
        bool OpenUnnamed(mode_t mode);
        bool OpenNamed(mode_t mode);
        bool LinkUnnamed();
        bool RenameNamed();

        FileDescriptor m_folder;
        FileDescriptor m_file;
        std::filesystem::path m_target;
        // The target's name within its folder.
        std::string m_name;
        // The hidden name the new file has in the folder, empty while it has none.
        std::string m_temporary;
    };
}
