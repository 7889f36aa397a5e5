#pragma once

#include "Kelstow/Tools/Snipping/AnnotationEntry.hpp"
#include "System/GUID.hpp"
#include "System/Math/Coordinate2.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The JSON texts saved beside the snipping tool's images. Their layout is read by other
// programs: keys, order and indentation are fixed.
namespace Orvia::Kelstow::Tools::Helpers
{
    // The metadata of one snip image. `mask`, when given, is the polygon the snip was cut
    // along, relative to the snip's top-left corner.
    std::string MakeSnipDocument(const System::GUID& id, std::string_view creationDateTime, std::uint32_t width,
                                 std::uint32_t height, const std::vector<System::Math::Coordinate2>* mask);

    // The annotation file of one run: the capture's size and every selection so far, in order.
    std::string MakeAnnotationDocument(const System::GUID& id, std::string_view creationDateTime,
                                       std::uint32_t width, std::uint32_t height,
                                       const std::vector<AnnotationEntry>& annotations);
}
