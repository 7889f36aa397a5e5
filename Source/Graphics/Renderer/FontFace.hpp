#pragma once

#include <cstdint>
#include <memory>
#include <span>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace Orvia::Graphics::Renderer
{
    // A glyph as FreeType rendered it into the face's slot: 8-bit coverage, rows top down
    // when `pitch` is positive. The buffer stays valid until the face loads the next glyph.
    struct GlyphBitmap
    {
        std::uint32_t width = 0;
        std::uint32_t rows = 0;
        std::int32_t pitch = 0;
        std::int32_t left = 0;
        std::int32_t top = 0;
        // In 1/64 pixel.
        std::uint32_t advance = 0;
        const unsigned char* buffer = nullptr;
    };

    // A font face opened with a FreeType library of its own. The library and the face are
    // released with the object.
    class FontFace
    {
    public:
        bool InitializeLibrary();
        // Opens face 0 of the file and sets its size; needs the library.
        bool Open(const char* path, std::uint32_t pixelSize);
        // Renders the character's glyph into the face's slot; false when FreeType cannot.
        bool LoadGlyph(char character, GlyphBitmap& glyph) const;

    private:
        struct LibraryDeleter
        {
            void operator()(FT_LibraryRec_* library) const;
        };
        struct FaceDeleter
        {
            void operator()(FT_FaceRec_* face) const;
        };

        std::unique_ptr<FT_LibraryRec_, LibraryDeleter> m_library;
        std::unique_ptr<FT_FaceRec_, FaceDeleter> m_face;
    };

    namespace Helpers
    {
        // Writes the glyph into a square layer of `size` × `size` texels at its top-left
        // corner, clipped to the layer, and clears every other texel.
        void DrawIntoLayer(const GlyphBitmap& glyph, std::span<unsigned char> layer, std::uint32_t size);
    }
}
