/*
 * An unsigned pixel width and height, equal when both fields match.
 */
#pragma once

#include <cstdint>

namespace Orvia::System::Math
{
    // An extent in pixels.
    struct Size2
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;

        friend bool operator==(const Size2&, const Size2&) = default;
    };
}
