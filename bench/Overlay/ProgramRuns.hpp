#pragma once

#include "BenchTypes.hpp"

#include <X11/Xlib.h>

#include <string>

// One run of each thing the whole-program benchmark measures on a private server, adding its
// samples under the names the table reads.
namespace OrviaBench
{
    // Launch, first frame, idle CPU, an 800x600 and a full-display snip, then Escape.
    void RunPallwick(Display* display, const Size& size, const std::string& program, Samples& samples);
    // Launch, first frame and idle CPU of the bare overlay, ended by SIGTERM.
    void RunOverlay(Display* display, const Size& size, const std::string& program, Samples& samples);
    // XShmGetImage into a new segment and into the same one again, and XGetImage, of the whole screen.
    void RunCapture(Display* display, const Size& size, Samples& samples);
    // scrot and maim, a region and the whole screen, where they are installed.
    void RunOthers(Samples& samples);
    bool Installed(const std::string& program);
}
