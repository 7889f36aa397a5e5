#include "System/Desktop/CaptureContext.hpp"

#include "System/Desktop/XErrorTrap.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

        constexpr std::uint32_t s_opaqueAlpha = 0xFF000000u;

        std::uint16_t Span(std::int32_t from, std::int32_t to, std::uint16_t limit)
        {
            const std::int64_t span = std::abs(static_cast<std::int64_t>(to) - from);
            return static_cast<std::uint16_t>(std::min<std::int64_t>(span, limit));
        }

        // The root visual's unused top byte comes back as whatever the server holds there.
        void ForceOpaque(XImage& image, std::size_t pixelCount)
        {
            auto* pixel = reinterpret_cast<std::uint32_t*>(image.data);
            for (std::size_t i = 0; i < pixelCount; ++i)
            {
                pixel[i] |= s_opaqueAlpha;
            }
        }
    }

    PlatformCaptureContext::~PlatformCaptureContext()
    {
        Release();
    }

    void PlatformCaptureContext::Release()
    {
    }

    bool PlatformCaptureContext::Initialize(const DisplayInfo& display, const Math::Rectangle& region)
    {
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

        const int bitsPerPixel = image->bits_per_pixel;
        ORVIA_ASSERT(bitsPerPixel == 32, "Captured image is expected to use 4 bytes per pixel.");
        const std::size_t pixelCount = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
        const std::uint64_t imageBufferSize = std::uint64_t{pixelCount} * 4;
        ForceOpaque(*image, pixelCount);

        const Buffer<unsigned char> targetImageBuffer = callback(
            static_cast<std::uint16_t>(image->width), static_cast<std::uint16_t>(image->height), imageBufferSize);
        ORVIA_ASSERT(targetImageBuffer.GetSize() >= imageBufferSize,
                     "Provided buffer for image is expected to match or exceed the required size.");
        if (imageBufferSize != 0)
        {
            std::memcpy(targetImageBuffer.GetData(), image->data, imageBufferSize);
        }
    }
}
