#pragma once

#include "BenchTypes.hpp"
#include "Support/XServerProcess.hpp"

#include <X11/Xlib.h>

#include <optional>

namespace OrviaBench
{
    // The harness's private Xvfb at the given size, with OpenGL for the clients and the root
    // painted in `s_rootColour`; DISPLAY names it. Throws when the server does not start.
    class PrivateServer
    {
    public:
        explicit PrivateServer(const Size& size);

        Display* Get() const { return m_display.get(); }

    private:
        Orvia::Tests::XServer m_server;
        Orvia::Tests::DisplayPointer m_display;
    };

    // The screen's pixel at (x, y) as 0xRRGGBB.
    std::optional<unsigned long> Pixel(Display* display, int x, int y);
    // Darker than the root in every channel: the dimmed capture is on the screen.
    bool IsDimmed(unsigned long pixel);
}
