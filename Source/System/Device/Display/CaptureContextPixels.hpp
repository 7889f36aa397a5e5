#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvia::System::Device::Display
{
    // How a server lays out one TrueColor pixel of a ZPixmap image.
    struct CapturePixelFormat
    {
        int bitsPerPixel = 0;
        // The pixel's most significant byte comes first in memory.
        bool mostSignificantByteFirst = false;
        std::uint32_t redMask = 0;
        std::uint32_t greenMask = 0;
        std::uint32_t blueMask = 0;
    };

    // True for 16, 24 and 32 bits per pixel with three contiguous, non-overlapping masks
    // that fit the pixel.
    bool IsConvertible(const CapturePixelFormat& format);

    // Writes `width` x `height` pixels of `source` (rows `sourceStride` bytes apart) to `target`
    // as packed blue-green-red-alpha rows, alpha 0xFF. A channel narrower than 8 bits is widened
    // by repeating its high bits; a wider one keeps its top 8. The format must be convertible.
    void ConvertCapturePixels(const CapturePixelFormat& format, const unsigned char* source, std::size_t sourceStride,
                              std::uint32_t width, std::uint32_t height, unsigned char* target);
}
