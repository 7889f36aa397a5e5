#pragma once

#include <cstdint>

namespace Orvia::System
{
    // What a visitor tells the walk that called it.
    enum class VisitorAction : std::uint8_t
    {
        Continue = 1,
        Stop = 2,
    };
}
