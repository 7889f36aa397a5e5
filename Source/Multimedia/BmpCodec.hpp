#pragma once

#include <cstdio>

namespace Orvia::Multimedia
{
    class Bitmap;
}

namespace Orvia::Multimedia::Helpers
{
    // Reads an uncompressed 24- or 32-bit BMP image of at most `s_maxImagePixels` pixels from a
    // seekable stream. Headers and rows must lie inside the stream; anything else gives false.
    // A 32-bit image whose fourth bytes are all 0 (unused, as most writers leave them) is read
    // opaque, with alpha 255; any other keeps its fourth bytes as alpha, byte for byte, so that
    // what WriteBmp saved reads back unchanged. Sizing the bitmap may throw std::bad_alloc.
    bool ReadBmp(std::FILE* stream, Bitmap& bitmap);
    // Writes a bitmap with pixels of 24 or 32 bits as a BMP image with a 54-byte header,
    // rows top down.
    bool WriteBmp(const Bitmap& bitmap, std::FILE* stream);
}
