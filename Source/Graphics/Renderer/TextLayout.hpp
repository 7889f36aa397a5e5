#pragma once

#include "Graphics/Renderer/TextData.hpp"

#include <cstdint>
#include <vector>

namespace Orvia::Graphics::Renderer::Helpers
{
    // The font's glyphs: printable ASCII, rendered at 96 pixels, each drawn as a quad of 128.
    inline constexpr std::uint32_t s_fontPixelSize = 96;
    inline constexpr std::uint32_t s_glyphQuadSize = 128;
    inline constexpr unsigned char s_firstGlyphCode = 32;
    inline constexpr unsigned char s_lastGlyphCode = 126;
    inline constexpr std::uint32_t s_glyphCount = s_lastGlyphCode - s_firstGlyphCode + 1;
    // The distance between baselines, in font pixels, before truncation.
    inline constexpr float s_lineHeight = 124.8f;

    // Scales a text from font pixels to `pixelSize` pixels.
    float GetFontScale(std::uint16_t pixelSize);

    // Lays out up to `length` characters of `text` (fewer when a zero comes first) as glyph
    // instances of `data`, with the origin at the left end of the first line's baseline.
    // `glyphs` holds one record per printable code, at code − 32.
    void LayOutText(TextData& data, const std::vector<GlyphData>& glyphs, const char* text, std::uint64_t length);

    // How many characters of the zero-terminated `text` fit into `maxWidth` pixels at
    // `pixelSize`, or where to break it when it does not: see `TextRenderer::CalculateSplitIndex`.
    std::uint16_t CalculateSplitIndex(const std::vector<GlyphData>& glyphs, const char* text, std::uint16_t pixelSize,
                                      std::uint16_t maxWidth, WordBreakType type);
}
