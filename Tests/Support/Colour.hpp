#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>

#include <gtest/gtest.h>

namespace Orvia::Tests
{
    // A colour as a test reads it back (a window, a frame buffer, a bitmap), 8 bits a channel.
    // What a window shows through its X image carries no alpha of its own: it reads as opaque.
    struct Rgba
    {
        std::uint8_t r = 0;
        std::uint8_t g = 0;
        std::uint8_t b = 0;
        std::uint8_t a = 0;

        bool operator==(const Rgba&) const = default;
    };

    inline std::ostream& operator<<(std::ostream& out, const Rgba& colour)
    {
        return out << "rgba(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ", "
                   << int(colour.a) << ")";
    }

    inline constexpr Rgba s_clear{0, 0, 0, 0};
    inline constexpr Rgba s_black{0, 0, 0, 255};
    inline constexpr Rgba s_red{255, 0, 0, 255};
    inline constexpr Rgba s_green{0, 255, 0, 255};
    inline constexpr Rgba s_blue{0, 0, 255, 255};
    inline constexpr Rgba s_white{255, 255, 255, 255};

    // An opaque colour from the three 8-bit channels.
    inline constexpr Rgba Opaque(int r, int g, int b)
    {
        return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
    }

    // The colour with its red, green and blue channels scaled, as blending over black does.
    inline Rgba Scaled(const Rgba& colour, float factor)
    {
        const auto scale = [factor](std::uint8_t channel) {
            return static_cast<std::uint8_t>(static_cast<float>(channel) * factor + 0.5f);
        };
        return {scale(colour.r), scale(colour.g), scale(colour.b), colour.a};
    }

    // Colours match within the rounding of two blended 8-bit values.
    inline ::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected)
    {
        const auto near = [](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) <= 2; };
        if (near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b) &&
            near(actual.a, expected.a))
        {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << actual << " instead of " << expected;
    }
}
