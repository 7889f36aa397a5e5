#pragma once

#include <cstdint>

namespace Orvia::System::Types
{
    // Identifies a system, configuration or event type.
    using TypeID = std::uint32_t;
}
