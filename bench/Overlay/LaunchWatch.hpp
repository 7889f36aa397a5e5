#pragma once

#include "BenchTypes.hpp"
#include "Support/ChildProcess.hpp"

#include <X11/Xlib.h>

#include <optional>

namespace OrviaBench
{
    struct Launch
    {
        std::optional<double> mapped;
        std::optional<double> firstFrame;
    };

    // From the start of the child to its first mapped top-level window and to the dimmed probe
    // pixel a quarter into the screen, off the pointer's guide lines and magnifier. The caller
    // selects SubstructureNotify on the root before the start.
    Launch WatchLaunch(Display* display, const Size& size, Clock::time_point start);
    // The child's CPU use over one second, in cores, after a second for the start to settle.
    double IdleCores(const Orvia::Tests::BackgroundChild& child);
}
