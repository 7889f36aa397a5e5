/*
 * Times a child's launch in two phases against one 30-second deadline, first the mapping of its
 * window from root events, then its first frame from a probe pixel, and measures its idle CPU use.
 */
#include "LaunchWatch.hpp"

#include "PrivateServer.hpp"

#include <poll.h>
#include <thread>

namespace OrviaBench
{
    Launch WatchLaunch(Display* display, const Size& size, Clock::time_point start)
    {
        Launch launch;
        const auto end = start + 30s;
        const int fd = ConnectionNumber(display);
        // Drains the queued events, then sleeps up to 5 ms on the connection rather than spinning;
        // only the first MapNotify counts.
        while (!launch.mapped && Clock::now() < end)
        {
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && !launch.mapped)
                {
                    launch.mapped = Seconds(Clock::now() - start);
                }
            }
            pollfd descriptor{fd, POLLIN, 0};
            poll(&descriptor, 1, 5);
        }
        while (!launch.firstFrame && Clock::now() < end)
        {
            // For 1920x1080 the probe is (480, 270).
            const std::optional<unsigned long> pixel = Pixel(display, size.width / 4, size.height / 4);
            if (pixel && IsDimmed(*pixel))
            {
                launch.firstFrame = Seconds(Clock::now() - start);
            }
            else
            {
                std::this_thread::sleep_for(1ms);
            }
        }
        return launch;
    }

    double IdleCores(const Orvia::Tests::BackgroundChild& child)
    {
        // CPU time used over wall time: 0.05 s in 1.0 s gives 0.05 cores.
        std::this_thread::sleep_for(1s);
        const auto start = Clock::now();
        const auto before = child.GetCpuTime();
        std::this_thread::sleep_for(1s);
        return Seconds(child.GetCpuTime() - before) / Seconds(Clock::now() - start);
    }
}
