#pragma once

#include "Kelstow/Tools/Snipping/AnnotationEntry.hpp"
#include "System/GUID.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Orvia::Kelstow::Tools
{
    // The annotation file of one run: one capture image and one JSON file named by `guid`,
    // the JSON file rewritten whole with every entry after each selection.
    struct AnnotationFile
    {
        System::GUID guid = System::GUID::Create();
        std::vector<AnnotationEntry> annotations;
        // The JSON text last written, if any. Only a file holding exactly this is replaced:
        // whatever else appears at the path is not ours to overwrite.
        std::optional<std::string> written;
        // How many of the first entries the file on disk holds.
        std::size_t writtenEntries = 0;
        // A selection got no entry (its capture image could not be saved): it is lost for good.
        bool lostSelection = false;

        // Whether every selection so far is on disk.
        bool IsComplete() const { return !lostSelection && writtenEntries == annotations.size(); }
    };
}
