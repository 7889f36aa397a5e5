#pragma once

#include <cstdint>

namespace Orvia::System::Device::Display
{
    // 1-based display index; 0 is invalid and 0xFFFF means none.
    using DisplayID = std::uint16_t;
    inline constexpr DisplayID InvalidDisplayID = 0;
    inline constexpr DisplayID NoDisplayID = 0xFFFF;
}
