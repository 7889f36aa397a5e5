/*
 * Lays out text as per-glyph instance matrices and texture layer numbers, and measures where a
 * text must be broken to fit a width. FindGlyph maps a byte to its record at code − 32. LayOutText
 * walks the characters with a pen in font pixels, advancing it by each glyph's advance in 64ths of
 * a pixel. CalculateSplitIndex sums the same advances, scales them to a target size, and stops at
 * the first character that overflows. Both skip bytes that have no record, logging a warning for
 * each.
 */
#include "Graphics/Renderer/TextLayout.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

#include <cmath>

ORVIA_LOG_CONTEXT(Graphics);

namespace Orvia::Graphics::Renderer::Helpers
{
    namespace
    {
        constexpr char s_space = ' ';
        constexpr char s_newline = '\n';

        // The glyph record of a character, or null for one the font cannot draw.
        const GlyphData* FindGlyph(const std::vector<GlyphData>& glyphs, char character)
        {
            // Going through unsigned char keeps bytes above 127 positive, so they fail the range
            // check instead of wrapping into it.
            const auto code = static_cast<unsigned char>(character);
            if (code < s_firstGlyphCode || code > s_lastGlyphCode)
            {
                return nullptr;
            }
            // For example, 'A' (65) gives index 33.
            const std::size_t index = code - s_firstGlyphCode;
            // Before the font is loaded there are no records.
            return index < glyphs.size() ? &glyphs[index] : nullptr;
        }

        void WarnUnsupported(char character)
        {
            ORVIA_LOG(Graphics, Warning, "Character ", character, " is not supported as font glyph.");
        }

        glm::mat4 MakeInstanceModel(const GlyphData& glyph, std::int32_t penX, std::int32_t penY)
        {
            constexpr auto size = static_cast<float>(s_glyphQuadSize);
            // The x and y axes are scaled to the quad size and z is left at zero. The offset is
            // pen plus bearing, lowered by one quad height: bearing (3, 70) at pen (10, 0) gives
            // (13, −58).
            glm::mat4 model(0.0f);
            model[0][0] = size;
            model[1][1] = size;
            model[3] = glm::vec4(static_cast<float>(glyph.bearingX + penX),
                                 static_cast<float>(glyph.bearingY + penY) - size, 1.0f, 1.0f);
            return model;
        }

        // The answer of a break type: `result` for the defined ones.
        std::uint16_t Answer(WordBreakType type, std::uint16_t result)
        {
            // Every case yields `result`. Undefined, Count and out-of-range values also assert
            // first.
            switch (type)
            {
            case WordBreakType::Character:
            case WordBreakType::Word:
                return result;
            case WordBreakType::Undefined:
            case WordBreakType::Count:
                ORVIA_ASSERT(false, "Illegal switch case.");
                return result;
            }
            ORVIA_ASSERT(false, "Implementation of case directive is missing.");
            return result;
        }
    }

    float GetFontScale(std::uint16_t pixelSize)
    {
        return static_cast<float>(pixelSize) / static_cast<float>(s_fontPixelSize);
    }

    void LayOutText(TextData& data, const std::vector<GlyphData>& glyphs, const char* text, std::uint64_t length)
    {
        // Both lists are rebuilt from scratch, so nothing of an earlier text survives.
        data.indices.clear();
        data.instanceModels.clear();
        std::int32_t penX = 0;
        std::int32_t penY = 0;
        for (std::uint64_t i = 0; i < length && text[i] != '\0'; ++i)
        {
            const char character = text[i];
            if (character == s_newline)
            {
                penX = 0;
                // The new line's y is truncated at each step: −124.8 gives −124, and the next
                // newline gives trunc(−248.8) = −248.
                penY = static_cast<std::int32_t>(static_cast<float>(penY) - s_lineHeight);
                continue;
            }
            const GlyphData* glyph = FindGlyph(glyphs, character);
            if (glyph == nullptr)
            {
                WarnUnsupported(character);
                continue;
            }
            // A space moves the pen but adds no instance.
            if (character != s_space)
            {
                data.instanceModels.push_back(MakeInstanceModel(*glyph, penX, penY));
                data.indices.push_back(static_cast<std::int32_t>(glyph->layer));
            }
            penX += static_cast<std::int32_t>(glyph->advance / 64);
        }
        // This is the last line's width, since a newline resets penX to 0.
        data.width = static_cast<std::uint64_t>(penX);
    }

    std::uint16_t CalculateSplitIndex(const std::vector<GlyphData>& glyphs, const char* text, std::uint16_t pixelSize,
                                      std::uint16_t maxWidth, WordBreakType type)
    {
        const float scale = GetFontScale(pixelSize);
        // Index counts only characters that have a glyph record, so skipped bytes do not move it.
        std::uint16_t index = 0;
        std::uint16_t lastSpace = 0;
        std::uint64_t pen = 0;
        for (const char* character = text; *character != '\0'; ++character)
        {
            const GlyphData* glyph = FindGlyph(glyphs, *character);
            if (glyph == nullptr)
            {
                WarnUnsupported(*character);
                continue;
            }
            if (*character == s_space)
            {
                lastSpace = index;
            }
            pen += glyph->advance / 64;
            // Compared unnarrowed: a wider text is never taken for a narrow one.
            const float width = std::trunc(static_cast<float>(pen) * scale);
            if (static_cast<float>(maxWidth) < width)
            {
                const bool word = type == WordBreakType::Word;
                // A space at index 0 cannot be told from no space at all, so the overflowing index
                // is used then.
                return Answer(type, word && lastSpace != 0 ? lastSpace : index);
            }
            ++index;
        }
        return Answer(type, index);
    }
}
