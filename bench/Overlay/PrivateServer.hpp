#pragma once

#include "BenchChild.hpp"
#include "BenchTypes.hpp"

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>

namespace OrviaBench
{
    // A private Xvfb of the given size with the root painted in `s_rootColour`; DISPLAY names it.
    class PrivateServer
    {
    public:
        explicit PrivateServer(const Size& size);
        ~PrivateServer();
        PrivateServer(const PrivateServer&) = delete;
        PrivateServer& operator=(const PrivateServer&) = delete;

        // Null when the server did not start.
        Display* Get() const { return m_display; }

    private:
        std::unique_ptr<Child> m_child;
        std::string m_name;
        Display* m_display = nullptr;
    };

    // The screen's pixel at (x, y) as 0xRRGGBB.
    std::optional<unsigned long> Pixel(Display* display, int x, int y);
    // Darker than the root in every channel: the dimmed capture is on the screen.
    bool IsDimmed(unsigned long pixel);
}
