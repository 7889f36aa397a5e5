/*
 * Captures a screen area on X11. Initialize stores an origin and a size capped at the display's
 * size. Capture grabs that area into a shared-memory image when it can, otherwise through a plain
 * XGetImage request, then converts the pixels into a 32-bit buffer the callback supplies. The
 * shared image is kept between captures and rebuilt when the size changes; once creating it fails
 * for a non-empty size, later captures only take the request path. X errors are caught with a
 * trap, so a refused grab returns instead of ending the process.
 */
#include "System/Desktop/CaptureContext.hpp"

#include "System/Desktop/CaptureContextMemory_linux.hpp"
#include "System/Desktop/CaptureContextPixels.hpp"
#include "System/Desktop/XErrorTrap.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"
// Last: Xlib's macros (Success, None, Status...) would rename the framework's own names.
#include "System/Desktop/CaptureContextSharedImage_linux.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Display
{
    namespace
    {
        struct XImageDeleter
        {
            void operator()(XImage* image) const { XDestroyImage(image); }
        };
        using ImagePointer = std::unique_ptr<XImage, XImageDeleter>;

        // Distance between two edges in either order, capped at limit; the 64-bit subtraction
        // keeps extreme 32-bit edges from overflowing. From 100 to -50 with limit 1920 gives 150.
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
            // A format that is not TrueColor, not ZPixmap or not convertible makes Deliver log a
            // warning and skip the callback.
            return visual->c_class == TrueColor && image.format == ZPixmap && IsConvertible(format);
        }

        // Converts the grabbed image into the caller's buffer: the one copy between the server's
        // answer and the caller.
        void Deliver(::Display* display, const XImage& image, const CaptureCallback& callback)
        {
            CapturePixelFormat format;
            if (!GetPixelFormat(display, image, format))
            {
                ORVIA_LOG(System, Warning, "Screen capture failed: ", image.bits_per_pixel,
                          " bits per pixel with masks ", image.red_mask, ", ", image.green_mask, ", ",
                          image.blue_mask, " cannot be converted.");
                return;
            }
            const auto width = static_cast<std::uint16_t>(image.width);
            const auto height = static_cast<std::uint16_t>(image.height);
            // Four bytes per output pixel: a 1920x1080 grab asks the callback for 8,294,400 bytes.
            const std::uint64_t byteCount = std::uint64_t{width} * height * 4;
            const Buffer<unsigned char> target = callback(width, height, byteCount);
            // A callback returning no buffer declines the capture; nothing is converted.
            if (target.GetData() == nullptr)
            {
                return;
            }
            ORVIA_ASSERT(target.GetSize() >= byteCount,
                         "Provided buffer for image is expected to match or exceed the required size.");
            const auto* source = reinterpret_cast<const unsigned char*>(image.data);
            PrepareCaptureCopy(source, static_cast<std::size_t>(image.bytes_per_line) * height, target.GetData(),
                               static_cast<std::size_t>(byteCount));
            // Source rows are stepped by bytes_per_line, which can be larger than width times the
            // pixel size.
            ConvertCapturePixels(format, source,
                                 static_cast<std::size_t>(image.bytes_per_line), width, height, target.GetData());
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
        if (display.id == InvalidDisplayID)
        {
            return false;
        }
        monitorIndex = display.monitorIndex;
        // Only the left and top edges set the origin; the size comes from Span below.
        x = static_cast<std::uint16_t>(region.left);
        y = static_cast<std::uint16_t>(region.top);
        width = Span(region.left, region.right, display.width);
        height = Span(region.top, region.bottom, display.height);
        return true;
    }

    void PlatformCaptureContext::Capture(const CaptureCallback& callback)
    {
        ::Display** handle = Runtime::GetApplicationDisplay();
        // Without an open display connection nothing is grabbed and the callback is not called.
        if (handle == nullptr || *handle == nullptr)
        {
            return;
        }
        ::Display* display = *handle;

        // A shared image's size is fixed when it is created, so a new width or height drops it.
        if (m_sharedImage != nullptr &&
            (m_sharedImage->GetWidth() != width || m_sharedImage->GetHeight() != height))
        {
            m_sharedImage.reset();
        }
        if (m_sharedImage == nullptr && !m_sharedImageUnavailable)
        {
            m_sharedImage = CaptureSharedImage::Create(display, width, height);
            // Create also returns null for a zero width or height; that case leaves the flag clear
            // so a later non-empty size still tries shared memory.
            m_sharedImageUnavailable = m_sharedImage == nullptr && width != 0 && height != 0;
        }
        // A refused shared grab is asked again over the socket, which reports the error.
        if (m_sharedImage != nullptr && m_sharedImage->Grab(x, y))
        {
            Deliver(display, m_sharedImage->GetImage(), callback);
            return;
        }

        // Request path, used when no shared image exists or its grab was refused.
        ImagePointer image;
        {
            // An area reaching beyond the root window is refused with BadMatch; without the trap
            // Xlib's default handler would end the process.
            Desktop::XErrorTrap trap(display);
            image.reset(XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap));
            if (image == nullptr)
            {
                ORVIA_LOG(System, Warning, "Screen capture of ", width, "x", height, " at (", x, ",", y,
                          ") failed, X error ", static_cast<int>(trap.GetErrorCode()), ".");
                return;
            }
        }
        // Deliver runs after the trap is gone, so X errors in the callback's code are not
        // swallowed here.
        Deliver(display, *image, callback);
    }
}
