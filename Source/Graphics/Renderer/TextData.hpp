#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    // Names a text of the text renderer; 0 names none.
    using TextId = std::uint16_t;

    // Where a text may be broken to fit a width.
    enum class WordBreakType : std::uint8_t
    {
        Undefined = 0,
        Character = 1,
        Word = 2,
        Count = 3,
    };

    // One printable ASCII glyph of the font, as FreeType rendered it.
    struct GlyphData
    {
        // Layer of the texture array holding the glyph's bitmap.
        std::uint32_t layer = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        // From the pen to the bitmap's left edge.
        std::int32_t bearingX = 0;
        // From the baseline up to the bitmap's top row.
        std::int32_t bearingY = 0;
        // In 1/64 pixel.
        std::uint32_t advance = 0;
    };

    // A text as the renderer draws it. Callers place it through `model` and tint it through
    // `color`; the instance lists are the layout's.
    struct TextData
    {
        TextId id = 0;
        bool visible = true;
        // The pen's x after the last character of the last line, in font pixels.
        std::uint64_t width = 0;
        glm::mat4 model{1.0f};
        glm::vec4 color{1.0f};
        // The texture layer of each glyph instance.
        std::vector<std::int32_t> indices;
        // Each glyph instance's quad, in font pixels.
        std::vector<glm::mat4> instanceModels;
    };
}
