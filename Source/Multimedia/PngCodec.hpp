#pragma once

#include <cstdio>

namespace Orvia::Multimedia
{
    class Bitmap;
}

namespace Orvia::Multimedia::Helpers
{
    // Reads any PNG image of at most `s_maxImagePixels` pixels into a 32-bit
    // blue-green-red-alpha bitmap. Sizing the bitmap may throw std::bad_alloc.
    bool ReadPng(std::FILE* stream, Bitmap& bitmap);
    // Writes a bitmap with pixels of 24 bits as an 8-bit RGB image and one of 32 bits as
    // 8-bit RGBA.
    bool WritePng(const Bitmap& bitmap, std::FILE* stream);
}
