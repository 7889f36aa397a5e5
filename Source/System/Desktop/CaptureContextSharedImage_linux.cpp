#include "System/Desktop/CaptureContextSharedImage_linux.hpp"

#include "System/Desktop/XErrorTrap.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace Orvia::System::Device::Display
{
    void CaptureSharedImage::ImageDeleter::operator()(XImage* image) const
    {
        // The pixels belong to the segment, not to Xlib.
        image->data = nullptr;
        XDestroyImage(image);
    }

    void CaptureSharedImage::SegmentDetacher::operator()(char* address) const
    {
        shmdt(address);
    }

    CaptureSharedImage::CaptureSharedImage(::Display* display) : m_display(display)
    {
    }

    CaptureSharedImage::~CaptureSharedImage()
    {
        if (m_attached)
        {
            XShmDetach(m_display, &m_segment);
            // The server lets go of the segment before this process unmaps it.
            XSync(m_display, False);
        }
    }

    std::unique_ptr<CaptureSharedImage> CaptureSharedImage::Create(::Display* display, std::uint16_t width,
                                                                   std::uint16_t height)
    {
        if (width == 0 || height == 0 || XShmQueryExtension(display) == False)
        {
            return nullptr;
        }
        std::unique_ptr<CaptureSharedImage> shared(new CaptureSharedImage(display));
        if (!shared->Attach(width, height))
        {
            return nullptr;
        }
        return shared;
    }

    bool CaptureSharedImage::Attach(std::uint16_t width, std::uint16_t height)
    {
        const int screen = DefaultScreen(m_display);
        m_image.reset(XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                      ZPixmap, nullptr, &m_segment, width, height));
        if (m_image == nullptr)
        {
            return false;
        }
        const std::size_t size = std::size_t(m_image->bytes_per_line) * std::size_t(m_image->height);
        m_segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (m_segment.shmid == -1)
        {
            return false;
        }
        void* address = shmat(m_segment.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1))
        {
            shmctl(m_segment.shmid, IPC_RMID, nullptr);
            return false;
        }
        m_memory.reset(static_cast<char*>(address));
        m_segment.shmaddr = m_image->data = m_memory.get();
        m_segment.readOnly = False;
        {
            // A server on another machine cannot reach the segment and answers BadAccess.
            Desktop::XErrorTrap trap(m_display);
            m_attached = XShmAttach(m_display, &m_segment) != False && !trap.Failed();
        }
        // Marked for removal now that both sides hold it: it goes with the last detach, even
        // when this process dies.
        shmctl(m_segment.shmid, IPC_RMID, nullptr);
        return m_attached;
    }

    bool CaptureSharedImage::Grab(std::uint16_t x, std::uint16_t y)
    {
        // An area reaching beyond the root window is refused with BadMatch.
        Desktop::XErrorTrap trap(m_display);
        return XShmGetImage(m_display, DefaultRootWindow(m_display), m_image.get(), x, y, AllPlanes) != False &&
               !trap.Failed();
    }
}
