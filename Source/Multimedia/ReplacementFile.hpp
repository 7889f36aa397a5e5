#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace Orvia::Multimedia::Helpers
{
    // A new file beside a target path that takes the target's place only once it is complete, so
    // that a failed write leaves neither a partial file nor a changed target. The new file is
    // created exclusively under a name nobody holds, without following a link; a link at the
    // target is replaced, never written through. Move-only; the new file is removed unless
    // committed.
    class ReplacementFile
    {
    public:
        ReplacementFile() = default;
        ~ReplacementFile();
        ReplacementFile(ReplacementFile&& other) noexcept;
        ReplacementFile& operator=(ReplacementFile&& other) noexcept;
        ReplacementFile(const ReplacementFile&) = delete;
        ReplacementFile& operator=(const ReplacementFile&) = delete;

        // Creates the new file in the target's folder. False when it cannot be made, or when the
        // target exists as something that is neither a regular file nor a link (a folder, a
        // device, a pipe), which a file must not replace.
        bool Open(const std::filesystem::path& target);
        // The stream to write to; null unless open.
        std::FILE* GetStream() const { return m_stream.get(); }
        // Flushes the bytes to the disk and renames the new file over the target. False, with
        // the new file removed, when any of that fails.
        bool Commit();

    private:
        struct StreamCloser
        {
            void operator()(std::FILE* stream) const { std::fclose(stream); }
        };

        // Removes the new file, if any, closing its stream first.
        void Discard();

        std::filesystem::path m_target;
        std::filesystem::path m_path;
        std::unique_ptr<std::FILE, StreamCloser> m_stream;
    };
}
