/*
 * Turns a TrueColor ZPixmap image of 16, 24 or 32 bits per pixel into packed blue-green-red rows
 * with opaque alpha. IsConvertible checks that the format's three masks can be handled.
 * ConvertCapturePixels then picks one of two paths. When the image is already 32-bit little-endian
 * blue-green-red, each row is copied with only the alpha byte forced. Otherwise each pixel is read
 * byte by byte in the server's order, and each channel is cut out by its mask and scaled to 8
 * bits.
 */
#include "System/Device/Display/CaptureContextPixels.hpp"

#include <bit>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

namespace Orvia::System::Device::Display
{
    namespace
    {
        // On a little-endian machine this value's 0xFF lands in the fourth byte of each pixel, its
        // alpha.
        constexpr std::uint32_t s_opaqueAlpha = 0xFF000000u;

        // Where one channel sits in the pixel value, and how to bring it to 8 bits.
        struct Channel
        {
            // Position of the mask's lowest bit; mask 0xF800 gives shift 11.
            int shift = 0;
            // Width of the channel; mask 0xF800 gives 5 bits.
            int bits = 0;
            std::uint32_t mask = 0;

            explicit Channel(std::uint32_t channelMask)
                : shift(std::countr_zero(channelMask)), bits(std::popcount(channelMask)), mask(channelMask)
            {
            }

            std::uint32_t Widen(std::uint32_t pixel) const
            {
                const std::uint32_t value = (pixel & mask) >> shift;
                if (bits >= 8)
                {
                    // A 10-bit channel keeps its top 8 bits: value >> 2.
                    return value >> (bits - 8);
                }
                // The high bits repeated: 5 bits v give v << 3 | v >> 2, so that the largest
                // value becomes 0xFF and 0 stays 0.
                std::uint32_t wide = 0;
                // A 5-bit value 31 gives 31 << 3 = 248, then 31 >> 2 = 7, so 255. A 1-bit value is
                // repeated eight times.
                for (int filled = 0; filled < 8; filled += bits)
                {
                    const int shiftLeft = 8 - filled - bits;
                    wide |= shiftLeft >= 0 ? value << shiftLeft : value >> -shiftLeft;
                }
                return wide & 0xFF;
            }
        };

        // Callers pass a non-zero mask; mask 0 would shift by 32.
        bool IsContiguous(std::uint32_t mask)
        {
            const std::uint32_t shifted = mask >> std::countr_zero(mask);
            // A run of ones plus one has no bit in common with it: mask 0x0F00 shifts to 0xF, and
            // 0xF & 0x10 = 0. Mask 0x0500 shifts to 5, and 5 & 6 = 4, so it fails.
            return (shifted & (shifted + 1)) == 0;
        }

        std::uint32_t ReadPixel(const unsigned char* bytes, int bytesPerPixel, bool mostSignificantByteFirst)
        {
            std::uint32_t pixel = 0;
            for (int i = 0; i < bytesPerPixel; ++i)
            {
                // Least significant byte first reads the bytes from the end: bytes 11 22 33 give
                // 0x332211.
                const int byte = mostSignificantByteFirst ? i : bytesPerPixel - 1 - i;
                pixel = pixel << 8 | bytes[byte];
            }
            return pixel;
        }

        // The common layout (a depth-24 or depth-32 root on a little-endian machine) is already
        // blue, green, red, pad in memory: only the pad byte needs replacing.
        bool IsNativeBlueGreenRed(const CapturePixelFormat& format)
        {
            return format.bitsPerPixel == 32 && !format.mostSignificantByteFirst &&
                   std::endian::native == std::endian::little && format.redMask == 0xFF0000u &&
                   format.greenMask == 0xFF00u && format.blueMask == 0xFFu;
        }

        // One pass over the row, four pixels at a time where the processor has 16-byte
        // registers: as fast as a plain copy of the bytes.
        void CopyOpaque(const unsigned char* source, std::uint32_t width, unsigned char* target)
        {
            std::uint32_t x = 0;
#if defined(__SSE2__)
            // The alpha value in each of the four 32-bit lanes, ORed over the pad bytes of four
            // pixels at once.
            const __m128i opaque = _mm_set1_epi32(static_cast<int>(s_opaqueAlpha));
            for (; x + 4 <= width; x += 4)
            {
                const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + std::size_t(x) * 4));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + std::size_t(x) * 4), _mm_or_si128(pixels, opaque));
            }
#endif
            // Handles the pixels left over after the 4-wide loop, or every pixel without SSE2.
            for (; x < width; ++x)
            {
                std::uint32_t pixel;
                std::memcpy(&pixel, source + std::size_t(x) * 4, 4);
                pixel |= s_opaqueAlpha;
                std::memcpy(target + std::size_t(x) * 4, &pixel, 4);
            }
        }

        void ConvertRow(const CapturePixelFormat& format, const Channel (&channels)[3], const unsigned char* source,
                        std::uint32_t width, unsigned char* target)
        {
            const int bytesPerPixel = format.bitsPerPixel / 8;
            for (std::uint32_t x = 0; x < width; ++x)
            {
                const std::uint32_t pixel =
                    ReadPixel(source + std::size_t(x) * bytesPerPixel, bytesPerPixel, format.mostSignificantByteFirst);
                unsigned char* out = target + std::size_t(x) * 4;
                // Output order is blue, green, red, alpha; channels holds red, green, blue.
                out[0] = static_cast<unsigned char>(channels[2].Widen(pixel));
                out[1] = static_cast<unsigned char>(channels[1].Widen(pixel));
                out[2] = static_cast<unsigned char>(channels[0].Widen(pixel));
                out[3] = 0xFF;
            }
        }
    }

    bool IsConvertible(const CapturePixelFormat& format)
    {
        if (format.bitsPerPixel != 16 && format.bitsPerPixel != 24 && format.bitsPerPixel != 32)
        {
            return false;
        }
        // 64 bits wide so that 32 bits per pixel gives 0xFFFFFFFF without shifting a 32-bit value
        // by 32.
        const std::uint64_t pixelBits = (std::uint64_t{1} << format.bitsPerPixel) - 1;
        std::uint32_t seen = 0;
        for (const std::uint32_t mask : {format.redMask, format.greenMask, format.blueMask})
        {
            // The mask == 0 test comes first, so IsContiguous never sees 0. Masks that overlap,
            // leave the pixel or have gaps are refused.
            if (mask == 0 || (mask & ~pixelBits) != 0 || (mask & seen) != 0 || !IsContiguous(mask))
            {
                return false;
            }
            seen |= mask;
        }
        return true;
    }

    void ConvertCapturePixels(const CapturePixelFormat& format, const unsigned char* source, std::size_t sourceStride,
                              std::uint32_t width, std::uint32_t height, unsigned char* target)
    {
        // Target rows are packed, while source rows may carry padding of sourceStride.
        const std::size_t targetStride = std::size_t(width) * 4;
        if (IsNativeBlueGreenRed(format))
        {
            for (std::uint32_t y = 0; y < height; ++y)
            {
                CopyOpaque(source + y * sourceStride, width, target + y * targetStride);
            }
            return;
        }
        // The masks are measured once for the whole image, not once for each pixel.
        const Channel channels[3] = {Channel(format.redMask), Channel(format.greenMask), Channel(format.blueMask)};
        for (std::uint32_t y = 0; y < height; ++y)
        {
            ConvertRow(format, channels, source + y * sourceStride, width, target + y * targetStride);
        }
    }
}
