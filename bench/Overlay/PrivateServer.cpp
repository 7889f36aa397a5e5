/*
 * Starts the harness's Xvfb with a root of known colour and reads single root pixels, so that a
 * run can tell when an overlay has dimmed the screen.
 */
#include "PrivateServer.hpp"

#include <X11/Xutil.h>

namespace OrviaBench
{
    namespace
    {
        Orvia::Tests::XServerOptions ServerOptions(const Size& size)
        {
            Orvia::Tests::XServerOptions options = Orvia::Tests::WithOpenGl();
            // A 1920x1080 size gives the screen 1920x1080x24.
            options.screen = size.Text() + "x24";
            return options;
        }
    }

    PrivateServer::PrivateServer(const Size& size)
        : m_server(ServerOptions(size)),
          m_display(Orvia::Tests::OpenDisplay(m_server.GetDisplayName()))
    {
        m_server.UseAsDefault();
        const Window root = DefaultRootWindow(m_display.get());
        XSetWindowBackground(m_display.get(), root, s_rootColour);
        // The clear repaints the root in its new background; XSync makes it stand before any child
        // starts.
        XClearWindow(m_display.get(), root);
        XSync(m_display.get(), False);
    }

    std::optional<unsigned long> Pixel(Display* display, int x, int y)
    {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
        {
            return std::nullopt;
        }
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    bool IsDimmed(unsigned long pixel)
    {
        for (int shift : {0, 8, 16})
        {
            // Each channel must be strictly below the root's: 0x304050, half of 0x6080A0, is
            // dimmed, while an equal channel is not.
            if (((pixel >> shift) & 0xFF) >= ((s_rootColour >> shift) & 0xFF))
            {
                return false;
            }
        }
        return true;
    }
}
