/*
 * Grabs a region of the X root window and hands its pixels to a buffer the caller supplies.
 * Initialize stores the region, clamped to the display's size. Capture first tries a grab into a
 * shared-memory image kept across calls. When that image cannot be made or the server refuses the
 * grab, it falls back to a grab over the socket in horizontal bands. Either way Deliver checks the
 * pixel format, asks the callback for a buffer of 4 bytes per pixel and converts every row into
 * it.
 */
#include "System/Device/Display/CaptureContext.hpp"

#include "System/Device/Display/CaptureContextMemory_linux.hpp"
#include "System/Device/Display/CaptureContextPixels.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"
// Last: Xlib's macros (Success, None, Status...) would rename the framework's own names.
#include "System/Device/Display/CaptureContextBandedImage_linux.hpp"
#include "System/Device/Display/CaptureContextSharedImage_linux.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Display
{
    namespace
    {
        // Gives the absolute distance between two edges, capped at limit, so a reversed rectangle
        // still yields a positive size: from 100 to 50 gives 50, and from 0 to 3000 on a
        // 1920-pixel display gives 1920.
        std::uint16_t Span(std::int32_t from, std::int32_t to, std::uint16_t limit)
        {
            const std::int64_t span = std::abs(static_cast<std::int64_t>(to) - from);
            return static_cast<std::uint16_t>(std::min<std::int64_t>(span, limit));
        }

        // The masks of an image are those of the root's visual, which only a TrueColor
        // visual gives a fixed meaning.
        bool GetPixelFormat(::Display* display, const XImage& image, CapturePixelFormat& format)
        {
            const Visual* visual = DefaultVisual(display, DefaultScreen(display));
            format = {image.bits_per_pixel, image.byte_order == MSBFirst, static_cast<std::uint32_t>(image.red_mask),
                      static_cast<std::uint32_t>(image.green_mask), static_cast<std::uint32_t>(image.blue_mask)};
            return visual->c_class == TrueColor && image.format == ZPixmap && IsConvertible(format);
        }

        // Converts the grabbed rows, given as bands of one width from top to bottom, into the
        // caller's buffer: the one copy between the server's answer and the caller.
        void Deliver(::Display* display, std::span<const XImage* const> bands, const CaptureCallback& callback)
        {
            CapturePixelFormat format;
            if (!GetPixelFormat(display, *bands.front(), format))
            {
                const XImage& image = *bands.front();
                ORVIA_LOG(System, Warning, "Screen capture failed: ", image.bits_per_pixel,
                          " bits per pixel with masks ", image.red_mask, ", ", image.green_mask, ", ",
                          image.blue_mask, " cannot be converted.");
                return;
            }
            // The first band fixes the width and pixel format for all bands, and the height is the
            // sum of every band's rows.
            const auto width = static_cast<std::uint16_t>(bands.front()->width);
            std::uint32_t height = 0;
            for (const XImage* band : bands)
            {
                height += static_cast<std::uint32_t>(band->height);
            }
            // Output is packed at 4 bytes per pixel with no row padding, so 1920x1080 needs
            // 8,294,400 bytes. The 64-bit product keeps width times height times 4 from wrapping.
            const std::uint64_t byteCount = std::uint64_t{width} * height * 4;
            const Buffer<unsigned char> target = callback(width, static_cast<std::uint16_t>(height), byteCount);
            // A buffer with no data means the caller declines this frame, and nothing is written.
            if (target.GetData() == nullptr)
            {
                return;
            }
            ORVIA_ASSERT(target.GetSize() >= byteCount,
                         "Provided buffer for image is expected to match or exceed the required size.");
            unsigned char* rows = target.GetData();
            for (const XImage* band : bands)
            {
                const auto* source = reinterpret_cast<const unsigned char*>(band->data);
                const auto bandHeight = static_cast<std::uint32_t>(band->height);
                // Source rows may be padded up to bytes_per_line, while target rows are exactly
                // width*4 bytes, so the two strides differ.
                const std::size_t sourceStride = static_cast<std::size_t>(band->bytes_per_line);
                const std::size_t bandBytes = std::size_t{width} * bandHeight * 4;
                PrepareCaptureCopy(source, sourceStride * bandHeight, rows, bandBytes);
                ConvertCapturePixels(format, source, sourceStride, width, bandHeight, rows);
                // Bands are stacked top to bottom, so the next band starts right after this band's
                // rows in the target.
                rows += bandBytes;
            }
        }
    }

    PlatformCaptureContext::PlatformCaptureContext() = default;

    PlatformCaptureContext::~PlatformCaptureContext()
    {
        Release();
    }

    void PlatformCaptureContext::Release()
    {
        m_sharedImage.reset();
    }

    bool PlatformCaptureContext::Initialize(const DisplayInfo& display, const Math::Rectangle& region)
    {
        // An invalid display leaves the stored region untouched and reports failure.
        if (display.id == InvalidDisplayID)
        {
            return false;
        }
        monitorIndex = display.monitorIndex;
        x = static_cast<std::uint16_t>(region.left);
        y = static_cast<std::uint16_t>(region.top);
        width = Span(region.left, region.right, display.width);
        height = Span(region.top, region.bottom, display.height);
        return true;
    }

    void PlatformCaptureContext::Capture(const CaptureCallback& callback)
    {
        ::Display** handle = Runtime::GetApplicationDisplay();
        if (handle == nullptr || *handle == nullptr)
        {
            return;
        }
        ::Display* display = *handle;

        // A size change since the last capture makes the cached shared image unusable, so it is
        // dropped and rebuilt below.
        if (m_sharedImage != nullptr &&
            (m_sharedImage->GetWidth() != width || m_sharedImage->GetHeight() != height))
        {
            m_sharedImage.reset();
        }
        if (m_sharedImage == nullptr && !m_sharedImageUnavailable)
        {
            m_sharedImage = CaptureSharedImage::Create(display, width, height);
            // This latches after the first failed creation at a nonzero size, so later captures go
            // straight to the banded grab. A zero-sized region does not latch, so a later real
            // size may still try.
            m_sharedImageUnavailable = m_sharedImage == nullptr && width != 0 && height != 0;
        }
        // A refused shared grab is asked again over the socket, which reports the error.
        if (m_sharedImage != nullptr && m_sharedImage->Grab(x, y))
        {
            const XImage* image = &m_sharedImage->GetImage();
            Deliver(display, {&image, 1}, callback);
            return;
        }

        CaptureBandedImage bands;
        // On failure the banded image keeps the X error code, which the warning reports.
        if (!bands.Grab(display, x, y, width, height, CaptureBandedImage::GetRowsPerBand(width)))
        {
            ORVIA_LOG(System, Warning, "Screen capture of ", width, "x", height, " at (", x, ",", y,
                      ") failed, X error ", static_cast<int>(bands.GetErrorCode()), ".");
            return;
        }
        Deliver(display, bands.GetBands(), callback);
    }
}
