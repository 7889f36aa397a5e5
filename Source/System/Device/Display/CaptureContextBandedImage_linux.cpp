/*
 * Grabs an area of the root window as a series of XGetImage bands of whole rows, under one error
 * trap. A band's row count is sized so that no reply passes about a mebibyte. When any band is
 * refused, the bands taken so far are freed and the X error code is kept for the caller. GetBands
 * then lends the owned images, top to bottom.
 */
#include "System/Device/Display/CaptureContextBandedImage_linux.hpp"

#include "System/Desktop/XErrorTrap.hpp"

#include <algorithm>

namespace Orvia::System::Device::Display
{
    namespace
    {
        // Four bytes for every pixel: no depth takes more.
        constexpr std::uint32_t s_bandBytes = std::uint32_t{1} << 20;
        // A 32-bit pixel is the widest, so each band's bytes stay within s_bandBytes at any depth.
        constexpr std::uint32_t s_largestPixelBytes = 4;
    }

    void CaptureBandedImage::ImageDeleter::operator()(XImage* image) const
    {
        XDestroyImage(image);
    }

    std::uint16_t CaptureBandedImage::GetRowsPerBand(std::uint16_t width)
    {
        // A width of 0 counts as 1. At 1920 pixels, one row takes 7680 bytes and a band gets
        // 1048576 / 7680 = 136 rows.
        const std::uint32_t rowBytes = std::max<std::uint32_t>(width, 1) * s_largestPixelBytes;
        // At least one row; an area 1 pixel wide would get 262144 rows, cut to 65535.
        return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(s_bandBytes / rowBytes, 1, UINT16_MAX));
    }

    bool CaptureBandedImage::Grab(::Display* display, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                                  std::uint16_t height, std::uint16_t rowsPerBand)
    {
        m_bands.clear();
        m_errorCode = 0;
        // A band of 0 rows would never advance `top`, and the loop would not end.
        rowsPerBand = std::max<std::uint16_t>(rowsPerBand, 1);
        // An area reaching beyond the root window is refused with BadMatch, an empty one with
        // BadValue; without the trap Xlib's default handler would end the process.
        Desktop::XErrorTrap trap(display);
        std::uint32_t top = 0;
        do
        {
            // With 1080 rows in bands of 136, seven bands cover 952 rows and the last takes the
            // remaining 128.
            const auto rows = static_cast<unsigned>(std::min<std::uint32_t>(rowsPerBand, height - top));
            XImage* band = XGetImage(display, DefaultRootWindow(display), x, static_cast<int>(y + top), width, rows,
                                     AllPlanes, ZPixmap);
            if (band == nullptr)
            {
                // The sync brings in the refusal's error, so GetErrorCode can report it; 0 remains
                // when Xlib failed without one.
                trap.Failed();
                m_errorCode = trap.GetErrorCode();
                m_bands.clear();
                return false;
            }
            m_bands.emplace_back(band);
            top += rows;
        } while (top < height);
        return true;
    }

    std::vector<const XImage*> CaptureBandedImage::GetBands() const
    {
        std::vector<const XImage*> bands;
        bands.reserve(m_bands.size());
        for (const auto& band : m_bands)
        {
            // The pointers stay owned here, valid until the next Grab or the object's end.
            bands.push_back(band.get());
        }
        return bands;
    }
}
