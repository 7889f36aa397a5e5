/*
 * Grabs the root window into memory shared with the X server, so that the pixels need not cross
 * the socket. Create accepts only a non-empty area on a local Unix socket whose server speaks
 * MIT-SHM 1.2 or later. Attach then builds a shared-memory XImage over a memfd mapping and hands
 * the server a duplicate descriptor through xcb_shm_attach_fd. Grab reuses that image for each
 * capture of the same size at a new origin. The destructor detaches and syncs while the mapping
 * still exists, and the deleters free the image header without its pixels and unmap the memory.
 */
#include "System/Device/Display/CaptureContextSharedImage_linux.hpp"

#include "System/Desktop/XErrorTrap.hpp"
#include "System/FileSystem/FileDescriptor.hpp"

#include <X11/Xlib-xcb.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace Orvia::System::Device::Display
{
    namespace
    {
        // Replies and errors from libxcb are malloc'd and must be freed with free.
        struct FreeDeleter
        {
            void operator()(void* pointer) const { std::free(pointer); }
        };

        // A descriptor travels only over a local socket: over TCP the request would reach the
        // server without it.
        bool IsLocalConnection(::Display* display)
        {
            sockaddr_storage address{};
            socklen_t length = sizeof(address);
            // getsockname on the connection's descriptor tells its address family; any failure
            // counts as not local.
            return getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                   address.ss_family == AF_UNIX;
        }

        // MIT-SHM takes descriptors from version 1.2 on.
        bool TakesDescriptors(xcb_connection_t* connection)
        {
            // The extension's presence is known to the connection without a reply of its own; a
            // missing extension stops here.
            const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
            if (extension == nullptr || extension->present == 0)
            {
                return false;
            }
            xcb_generic_error_t* error = nullptr;
            const std::unique_ptr<xcb_shm_query_version_reply_t, FreeDeleter> version(
                xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), &error));
            // An error from the version query is only freed; a null reply alone decides.
            std::free(error);
            // 1.2 and 2.0 pass; 1.1 does not.
            return version != nullptr &&
                   (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2));
        }
    }

    void CaptureSharedImage::ImageDeleter::operator()(XImage* image) const
    {
        // The pixels belong to the mapping, not to Xlib.
        image->data = nullptr;
        XDestroyImage(image);
    }

    void CaptureSharedImage::Unmapper::operator()(char* address) const
    {
        munmap(address, size);
    }

    CaptureSharedImage::CaptureSharedImage(::Display* display) : m_display(display)
    {
    }

    CaptureSharedImage::~CaptureSharedImage()
    {
        if (m_attached)
        {
            XShmDetach(m_display, &m_segment);
            // The server lets go of the memory before this process unmaps it.
            XSync(m_display, False);
        }
    }

    std::unique_ptr<CaptureSharedImage> CaptureSharedImage::Create(::Display* display, std::uint16_t width,
                                                                   std::uint16_t height)
    {
        // A zero width or height is refused before any server request is made.
        if (width == 0 || height == 0 || !IsLocalConnection(display) ||
            !TakesDescriptors(XGetXCBConnection(display)))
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
        // The image matches the default screen's visual and depth, which the pixel conversion
        // reads as its format.
        m_image.reset(XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                      ZPixmap, nullptr, &m_segment, width, height));
        if (m_image == nullptr)
        {
            return false;
        }
        // At 1920 x 1080 and 32 bits per pixel this is 7680 bytes per line times 1080, or 8294400
        // bytes.
        const std::size_t size = std::size_t(m_image->bytes_per_line) * std::size_t(m_image->height);
        const FileSystem::FileDescriptor memory(memfd_create("orvia-capture", MFD_CLOEXEC));
        if (!memory.IsOpen() || ftruncate(memory.Get(), static_cast<off_t>(size)) != 0)
        {
            return false;
        }
        // MAP_SHARED lets the server's writes through its own mapping of the same memfd appear
        // here.
        void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory.Get(), 0);
        if (address == MAP_FAILED)
        {
            return false;
        }
        m_memory = std::unique_ptr<char, Unmapper>(static_cast<char*>(address), Unmapper{size});
        // No System V segment: the server gets the memory by descriptor.
        m_segment.shmid = -1;
        m_segment.shmaddr = m_image->data = m_memory.get();
        // The server writes the grabbed pixels into this memory, so the segment cannot be
        // read-only.
        m_segment.readOnly = False;

        // libxcb closes the descriptor it sends, also when it cannot send it: it gets a copy.
        const int sent = fcntl(memory.Get(), F_DUPFD_CLOEXEC, 0);
        if (sent < 0)
        {
            return false;
        }
        xcb_connection_t* connection = XGetXCBConnection(m_display);
        // The segment id is allocated on the xcb side of the connection that Xlib also uses.
        m_segment.shmseg = xcb_generate_id(connection);
        // A server that cannot map the memory answers with an error; the grabs then go over the socket.
        Desktop::XErrorTrap trap(m_display);
        // Sent after the trap exists, so the trap's first serial covers this request.
        xcb_shm_attach_fd(connection, m_segment.shmseg, sent, 0);
        m_attached = !trap.Failed();
        return m_attached;
    }

    bool CaptureSharedImage::Grab(std::uint16_t x, std::uint16_t y)
    {
        // An area reaching beyond the root window is refused with BadMatch.
        Desktop::XErrorTrap trap(m_display);
        // XShmGetImage can report failure itself; Failed syncs to catch an error that arrives
        // later. When the call fails, Failed is skipped and the trap's destructor still syncs.
        return XShmGetImage(m_display, DefaultRootWindow(m_display), m_image.get(), x, y, AllPlanes) != False &&
               !trap.Failed();
    }
}
