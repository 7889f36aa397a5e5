#pragma once

#include "System/GUID.hpp"
#include "System/Math/Rectangle.hpp"

namespace Orvia::Kelstow::Tools
{
    // One selection of an annotation run: its own id and where it lies in the capture.
    struct AnnotationEntry
    {
        System::GUID id;
        System::Math::Rectangle rectangle;
    };
}
