/*
 * Wraps a FreeType library and one face behind owning pointers whose deleters release them.
 * InitializeLibrary must succeed before Open. LoadGlyph then renders one glyph into the face's
 * slot, and DrawIntoLayer copies that bitmap into a square texel layer.
 */
#include "Graphics/Renderer/FontFace.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

namespace Orvia::Graphics::Renderer
{
    void FontFace::LibraryDeleter::operator()(FT_LibraryRec_* library) const
    {
        FT_Done_FreeType(library);
    }

    void FontFace::FaceDeleter::operator()(FT_FaceRec_* face) const
    {
        FT_Done_Face(face);
    }

    bool FontFace::InitializeLibrary()
    {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0)
        {
            return false;
        }
        m_library.reset(library);
        return true;
    }

    bool FontFace::Open(const char* path, std::uint32_t pixelSize)
    {
        if (!m_library)
        {
            return false;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(m_library.get(), path, 0, &face) != 0)
        {
            return false;
        }
        // Owned before the size is set, so the face is released with the object whatever the size
        // call does.
        m_face.reset(face);
        // A bitmap-only face may not offer the size; its glyphs then come at the face's own.
        FT_Set_Pixel_Sizes(face, 0, pixelSize);
        return true;
    }

    bool FontFace::LoadGlyph(char character, GlyphBitmap& glyph) const
    {
        // The cast keeps bytes above 127 from becoming negative character codes; FT_LOAD_RENDER
        // leaves a coverage bitmap in the slot.
        if (!m_face || FT_Load_Char(m_face.get(), static_cast<unsigned char>(character), FT_LOAD_RENDER) != 0)
        {
            return false;
        }
        const FT_GlyphSlot slot = m_face->glyph;
        glyph.width = slot->bitmap.width;
        glyph.rows = slot->bitmap.rows;
        glyph.pitch = slot->bitmap.pitch;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.advance = static_cast<std::uint32_t>(slot->advance.x);
        // Points into the FreeType slot, not a copy; the next LoadGlyph overwrites it.
        glyph.buffer = slot->bitmap.buffer;
        return true;
    }

    namespace Helpers
    {
        void DrawIntoLayer(const GlyphBitmap& glyph, std::span<unsigned char> layer, std::uint32_t size)
        {
            // Cleared before any check, so a rejected glyph still leaves a blank layer.
            std::fill(layer.begin(), layer.end(), static_cast<unsigned char>(0));
            if (glyph.buffer == nullptr || layer.size() < std::size_t{size} * size)
            {
                return;
            }
            // Clipped to the layer: a 20 x 20 glyph in a 16-texel layer copies 16 columns of 16
            // rows.
            const std::uint32_t columns = std::min(glyph.width, size);
            const std::uint32_t rows = std::min(glyph.rows, size);
            const std::size_t stride = static_cast<std::size_t>(std::abs(glyph.pitch));
            for (std::uint32_t row = 0; row < rows; ++row)
            {
                // A negative pitch stores the bottom row first.
                const std::size_t sourceRow = glyph.pitch >= 0 ? row : glyph.rows - 1 - row;
                const unsigned char* source = glyph.buffer + sourceRow * stride;
                std::copy(source, source + columns, layer.begin() + static_cast<std::ptrdiff_t>(row) * size);
            }
        }
    }
}
