#pragma once

#include "System/Device/Display/DisplayID.hpp"
#include "System/Device/Display/DisplayInfo.hpp"
#include "System/Math/Rectangle.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace Orvia::System::Desktop
{
    class Window;
}

namespace Orvia::System::Device::Display
{
    // Memory that a caller lends: the first element and the number of elements. It owns nothing.
    template <typename T>
    class Buffer
    {
    public:
        Buffer() = default;
        Buffer(T* data, std::size_t size) : m_data(data), m_size(size) {}

        T* GetData() const { return m_data; }
        std::size_t GetSize() const { return m_size; }

    private:
        T* m_data = nullptr;
        std::size_t m_size = 0;
    };

    // Asked for the memory of one capture: its width and height in pixels and its size in
    // bytes (width * height * 4). The returned buffer must hold at least that many bytes, or
    // have no data at all: the caller then has no memory for it and nothing is written.
    using CaptureCallback =
        std::function<Buffer<unsigned char>(std::uint16_t width, std::uint16_t height, std::uint64_t byteCount)>;

    class CaptureSharedImage;

    // The X11 side of a capture: the area of the root window to grab.
    class PlatformCaptureContext
    {
    public:
        PlatformCaptureContext();
        ~PlatformCaptureContext();
        PlatformCaptureContext(const PlatformCaptureContext&) = delete;
        PlatformCaptureContext& operator=(const PlatformCaptureContext&) = delete;

        // `region` is in root-window pixels. Its size is cut to the display's size; its place is kept.
        bool Initialize(const DisplayInfo& display, const Math::Rectangle& region);
        // Grabs the area and hands its rows, top to bottom, 4 bytes per pixel without padding,
        // to the buffer `callback` returns. A failed grab, or a screen format that cannot be
        // converted, does not call `callback`.
        void Capture(const CaptureCallback& callback);
        // Lets go of the memory shared with the server for repeated grabs.
        void Release();

        // Kept for reference.
        std::int32_t monitorIndex = 0;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;

    private:
        // Kept between grabs of the same size; made on the first one.
        std::unique_ptr<CaptureSharedImage> m_sharedImage;
        // The server cannot share memory with this process: every grab goes over the socket.
        bool m_sharedImageUnavailable = false;
    };

    // One picture of a display, or of a rectangle of it, in the caller's memory: pixels blue,
    // green, red, with the alpha byte always 0xFF. The object may capture the same area again.
    class CaptureContext
    {
    public:
        CaptureContext();
        CaptureContext(const CaptureContext&) = delete;
        CaptureContext& operator=(const CaptureContext&) = delete;

        // `region` is in the display's own frame: root-window pixels for a monitor, an offset
        // inside the parent for a virtual display. False when the display is unknown.
        bool Initialize(DisplayID id, const Math::Rectangle& region);
        // Grabs the area; when the grab fails `callback` is not called.
        void Capture(const CaptureCallback& callback);

        static void ReleasePlatformCaptureContext(PlatformCaptureContext* context);

    private:
        DisplayID m_displayId = NoDisplayID;
        std::unique_ptr<PlatformCaptureContext, void (*)(PlatformCaptureContext*)> m_platformContext;

    public:
        // A window to keep off the picture: hidden during the grab when it is shown. Set it
        // directly after construction.
        Desktop::Window* m_excludedWindow = nullptr;
    };
}
