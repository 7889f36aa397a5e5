#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Orvia::System::Device::Display
{
    // An image of the root window's format in memory shared with the X server, so that a grab
    // is written by the server straight into this process. The memory is handed to the server
    // as a file descriptor: it has no System V id, which another IPC namespace (a sandbox, a
    // container) could resolve to a segment of somebody else. Created only where the server
    // takes descriptors (MIT-SHM 1.2 over a local socket).
    class CaptureSharedImage
    {
    public:
        // Null when shared memory cannot be used for this connection.
        static std::unique_ptr<CaptureSharedImage> Create(::Display* display, std::uint16_t width,
                                                          std::uint16_t height);
        ~CaptureSharedImage();
        CaptureSharedImage(const CaptureSharedImage&) = delete;
        CaptureSharedImage& operator=(const CaptureSharedImage&) = delete;

        // Grabs the root-window area at (x, y) of the image's size; false when the server refuses it.
        bool Grab(std::uint16_t x, std::uint16_t y);
        const XImage& GetImage() const { return *m_image; }
        std::uint16_t GetWidth() const { return static_cast<std::uint16_t>(m_image->width); }
        std::uint16_t GetHeight() const { return static_cast<std::uint16_t>(m_image->height); }

    private:
        struct ImageDeleter
        {
            void operator()(XImage* image) const;
        };
        struct Unmapper
        {
            std::size_t size;
            void operator()(char* address) const;
        };

        explicit CaptureSharedImage(::Display* display);
        bool Attach(std::uint16_t width, std::uint16_t height);

        ::Display* m_display;
        XShmSegmentInfo m_segment{};
        std::unique_ptr<XImage, ImageDeleter> m_image;
        std::unique_ptr<char, Unmapper> m_memory;
        bool m_attached = false;
    };
}
