/*
 * Writes a metadata file through a ReplacementFile, but only after checking that the name is free
 * or still holds the text last written there. ReplaceMetaFile checks, writes and commits in one
 * call. StageMetaFile stops after the flush and leaves the commit to its caller.
 */
#include "Kelstow/Tools/Snipping/MetaFile.hpp"

namespace Orvia::Kelstow::Tools::Helpers
{
    namespace
    {
        // True when the name is free or holds exactly what this program wrote there last.
        bool IsReplaceable(int folder, const std::string& name, const std::string* previous)
        {
            const EntryKind kind = InspectEntryPlatform(folder, name);
            if (kind == EntryKind::Missing)
            {
                return true;
            }
            std::string content;
            // Reading previous->size() + 1 bytes means a longer file yields one byte more than the
            // expected text and fails the comparison, instead of matching on a prefix.
            return kind == EntryKind::RegularFile && previous != nullptr &&
                   ReadRegularFilePlatform(folder, name, previous->size() + 1, content) && content == *previous;
        }

        bool WriteMetaFile(System::FileSystem::ReplacementFile& file, int folder, const std::string& name,
                           std::string_view text, const std::string* previous)
        {
            // The check runs first, so an entry that must be left alone is never opened for
            // replacement.
            return IsReplaceable(folder, name, previous) && file.Open(folder, name) && file.Write(text);
        }
    }

    bool StageMetaFile(System::FileSystem::ReplacementFile& file, int folder, const std::string& name,
                       std::string_view text, const std::string* previous)
    {
        return WriteMetaFile(file, folder, name, text, previous) && file.Flush();
    }

    bool ReplaceMetaFile(int folder, const std::string& name, std::string_view text, const std::string* previous)
    {
        System::FileSystem::ReplacementFile file;
        return WriteMetaFile(file, folder, name, text, previous) && file.Commit();
    }
}
