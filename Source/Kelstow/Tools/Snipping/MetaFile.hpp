#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Orvia::Kelstow::Tools::Helpers
{
    // Puts `text` at `path` as a whole: it goes to a new file beside it first, which then takes
    // the path's place, so that a failed write leaves the earlier file as it was. Whatever lies
    // at the path is replaced only when it is the regular file holding `previous`, the text this
    // program wrote there last; anything else (another file, a folder, a link) is left alone
    // and the answer is false. With `previous` null the path must be free.
    bool ReplaceMetaFile(const std::filesystem::path& path, std::string_view text, const std::string* previous);

    enum class NewFileResult : std::uint8_t
    {
        Written = 0,
        Exists = 1,
        Failed = 2,
    };

    // Creates the file at `path`, which must not exist yet (not even as a dangling link), writes
    // `text` and flushes it to the disk. A file that was created but not completed is removed.
    NewFileResult WriteNewFilePlatform(const std::filesystem::path& path, std::string_view text);

    // Reads up to `limit` bytes of the regular file at `path` without following a link there and
    // without waiting on a pipe or device. False when there is no such file or it cannot be read.
    bool ReadRegularFilePlatform(const std::filesystem::path& path, std::uint64_t limit, std::string& content);
}
