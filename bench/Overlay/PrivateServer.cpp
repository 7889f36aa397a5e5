#include "PrivateServer.hpp"

#include <X11/Xutil.h>

#include <cstdlib>
#include <unistd.h>

namespace OrviaBench
{
    PrivateServer::PrivateServer(const Size& size)
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            return;
        }
        const std::string screen = size.Text() + "x24";
        m_child = std::make_unique<Child>(std::vector<std::string>{
            "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
        {
            number += c;
        }
        close(fds[0]);
        m_name = ":" + number;
        setenv("DISPLAY", m_name.c_str(), 1);
        m_display = XOpenDisplay(m_name.c_str());
        if (m_display != nullptr)
        {
            const Window root = DefaultRootWindow(m_display);
            XSetWindowBackground(m_display, root, s_rootColour);
            XClearWindow(m_display, root);
            XSync(m_display, False);
        }
    }

    PrivateServer::~PrivateServer()
    {
        if (m_display != nullptr)
        {
            XCloseDisplay(m_display);
        }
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
            if (((pixel >> shift) & 0xFF) >= ((s_rootColour >> shift) & 0xFF))
            {
                return false;
            }
        }
        return true;
    }
}
