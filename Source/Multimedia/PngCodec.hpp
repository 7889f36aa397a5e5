#pragma once

#include <cstdio>

namespace Orvia::Multimedia
{
    class Bitmap;
}

namespace Orvia::Multimedia::Helpers
{
    // Reads any PNG image into a 32-bit blue-green-red-alpha bitmap.
    bool ReadPng(std::FILE* stream, Bitmap& bitmap);
    // Writes a 24-bit bitmap as an 8-bit RGB image and a 32-bit one as 8-bit RGBA.
    bool WritePng(const Bitmap& bitmap, std::FILE* stream);
}
