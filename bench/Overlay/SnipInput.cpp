/*
 * Drives the server's input through XTest and times how long a drag takes to become files. Each
 * input call sends one fake event and XSyncs, so the server has handled it before the call
 * returns. Snip presses, moves and releases with pauses between, and arms an inotify watch on the
 * folder before the release.
 */
#include "SnipInput.hpp"

#include "BenchTypes.hpp"

#include <X11/extensions/XTest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace OrviaBench
{
    namespace
    {
        // Time for each step of a drag to reach the program before the next one.
        constexpr auto s_inputStep = 150ms;

        // Waits until both an image and a metadata file have been written into the folder.
        std::optional<double> WaitForFiles(int inotify, Clock::time_point start)
        {
            bool image = false;
            bool meta = false;
            alignas(inotify_event) char buffer[4096];
            while (!(image && meta))
            {
                pollfd descriptor{inotify, POLLIN, 0};
                // Gives up after 60 seconds without an event, or on a poll error, and returns no
                // time.
                if (poll(&descriptor, 1, 60000) <= 0)
                {
                    return std::nullopt;
                }
                const ssize_t length = read(inotify, buffer, sizeof(buffer));
                // Each record is a header plus len bytes of name. The flags persist across reads,
                // so the two files may arrive in any order or batch.
                for (ssize_t offset = 0; offset < length;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    const std::string name = event->len > 0 ? event->name : "";
                    image = image || name.ends_with(".png");
                    meta = meta || name.ends_with(".json");
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            return Seconds(Clock::now() - start);
        }
    }

    void SnipInput::MoveTo(int x, int y) const
    {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
    }

    void SnipInput::Button(bool press) const
    {
        XTestFakeButtonEvent(m_display, 1, press, CurrentTime);
        XSync(m_display, False);
    }

    void SnipInput::Key(KeySym symbol, bool press) const
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, symbol), press, CurrentTime);
        XSync(m_display, False);
    }

    std::optional<double> SnipInput::Snip(int left, int top, int right, int bottom, const std::string& folder) const
    {
        MoveTo(left, top);
        std::this_thread::sleep_for(s_inputStep);
        Button(true);
        std::this_thread::sleep_for(s_inputStep);
        MoveTo(right, bottom);
        std::this_thread::sleep_for(s_inputStep);
        // The watch exists before the release, so a write that follows at once is still seen.
        const int inotify = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(inotify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        Button(false);
        // The clock starts once Button(false) has returned, which is after its XSync.
        const std::optional<double> elapsed = WaitForFiles(inotify, Clock::now());
        close(inotify);
        return elapsed;
    }
}
