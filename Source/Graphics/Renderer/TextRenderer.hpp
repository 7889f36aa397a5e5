#pragma once

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/TextData.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    // Draws short texts in one TrueType font. The printable ASCII glyphs are rendered once,
    // at 96 pixels, into the layers of a texture array; a text is a list of glyph instances
    // laid out in font pixels and drawn in instanced batches. Main thread only.
    class TextRenderer
    {
    public:
        static constexpr const char* s_fontFolder = "Textures";
        static constexpr const char* s_fontFileName = "Mulish-Regular.ttf";
        // Glyph instances per draw call: the length of the font shader's instance arrays.
        static constexpr std::size_t s_instanceBatchSize = 64;

        // The id of the last text added.
        static inline TextId s_lastTextId = 0;

        // Builds the program, the glyph quad and the glyph textures.
        bool Initialize(const OpenGl::GLContext& context);
        // Renders the font's glyphs into the texture array.
        bool InitializeFont(const OpenGl::GLInterface& gl);

        // Adds a visible white text at the origin; its id even when nothing of it can be laid out.
        TextId Add(const char* text, std::uint64_t length, const OpenGl::GLInterface& gl);
        TextId Add(const char* text, const OpenGl::GLInterface& gl);
        // Lays the text with the id out anew; false when there is none. Placement, colour
        // and visibility stay.
        bool Update(TextId id, const char* text, std::uint64_t length, const OpenGl::GLInterface& gl);
        bool Update(TextId id, const char* text, const OpenGl::GLInterface& gl);
        // The text's record, to change in place; null when no text has the id. Valid until
        // the next Add, Remove or Clear.
        TextData* GetTextData(TextId id);
        // Removing moves the last text into the removed one's place.
        bool Remove(TextId id);
        // Removes every text; the glyphs stay.
        void Clear();

        // The scale from font pixels to `pixelSize` pixels.
        float GetFontScale(std::uint16_t pixelSize) const;
        // Where to break `text` so that it fits into `maxWidth` pixels at `pixelSize`: the
        // overflowing character, or with `Word` the last space before it. The number of
        // characters when all fit.
        std::uint16_t CalculateSplitIndex(const char* text, std::uint16_t pixelSize, std::uint16_t maxWidth,
                                          WordBreakType type);

        void Render(const OpenGl::GLContext& context);
        // Deletes the GL objects, the glyphs and the texts; the program stays with the context.
        void Destroy(const OpenGl::GLContext& context);

        unsigned int GetProgram() const { return m_program; }
        const std::vector<GlyphData>& GetGlyphs() const { return m_glyphs; }
        unsigned int GetTexture() const { return m_texture; }

    private:
        std::vector<TextData> m_texts;
        std::vector<GlyphData> m_glyphs;
        unsigned int m_program = 0;
        unsigned int m_vertexArray = 0;
        unsigned int m_vertexBuffer = 0;
        unsigned int m_texture = 0;
        int m_modelLocation = -1;
        int m_colorLocation = -1;
        int m_instanceModelsLocation = -1;
        int m_instanceIndicesLocation = -1;
    };
}
