#pragma once

#include "System/FileSystem/ReplacementFile.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace Orvia::Kelstow::Tools::Helpers
{
    // Puts `text` in the file `name` of the folder open at `folder` as a whole: it goes to a new
    // file that takes the name's place only once it is on the disk, so that a failed write, or a
    // process that ends while writing, leaves the earlier file as it was and nothing else behind.
    // Whatever lies at the name is replaced only when it is the regular file holding `previous`,
    // the text this program wrote there last; anything else (another file, a folder, a link) is
    // left alone and the answer is false. With `previous` null the name must be free. Every step
    // reaches the file through the folder: a folder whose path is near PATH_MAX takes the file as
    // any other does. A folder that is not open (-1) fails it.
    bool ReplaceMetaFile(int folder, const std::string& name, std::string_view text, const std::string* previous);

    // The first half of ReplaceMetaFile: checks the name as it does, then writes `text` to
    // `file`, opened for the name, and flushes it to the disk. The name is left as it is until
    // the caller commits the file.
    bool StageMetaFile(System::FileSystem::ReplacementFile& file, int folder, const std::string& name,
                       std::string_view text, const std::string* previous);

    // What a name in a folder holds, without following a link there.
    enum class EntryKind
    {
        Missing,
        RegularFile,
        // Anything else, or an entry that cannot be looked at.
        Other,
    };

    EntryKind InspectEntryPlatform(int folder, const std::string& name);

    // Reads up to `limit` bytes of the regular file `name` in the folder open at `folder`
    // without following a link there and without waiting on a pipe or device. False when there
    // is no such file or it cannot be read.
    bool ReadRegularFilePlatform(int folder, const std::string& name, std::uint64_t limit, std::string& content);
}
