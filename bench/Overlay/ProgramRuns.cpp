/*
 * Runs each program of the benchmark once and records its figures into the samples under fixed
 * names: Pallwick's and the bare overlay's launch, idle CPU and peak memory, Pallwick's snips,
 * bare shared-memory and socket captures, and other screenshot programs' launch-to-exit times. A
 * figure is added only when its stage succeeds, except memory, which is recorded on every run, so
 * some figures can have fewer samples than runs.
 */
#include "ProgramRuns.hpp"

#include "LaunchWatch.hpp"
#include "SnipInput.hpp"
#include "Support/ChildProcess.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OrviaBench
{
    namespace
    {
        using Orvia::Tests::BackgroundChild;

        // Waits for the end, killing the child at its time limit; its peak resident size in MiB.
        double PeakMebibytes(BackgroundChild& child)
        {
            // Finish reports the peak in KiB.
            return static_cast<double>(child.Finish().peakResidentKib) / 1024.0;
        }

        // Starts the program and watches its launch with the root's substructure selected.
        Launch StartWatched(Display* display, const Size& size, const std::vector<std::string>& command,
                            std::unique_ptr<BackgroundChild>& child)
        {
            // Selected before the start so the child's MapNotify cannot be missed; XSync with True
            // then drops events left from earlier runs, so an old MapNotify does not count.
            XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
            XSync(display, True);
            // Taken before the spawn, so the times include starting the process.
            const auto start = Clock::now();
            child = std::make_unique<BackgroundChild>(command);
            const Launch launch = WatchLaunch(display, size, start);
            // Deselected so the root's notifications do not queue for the rest of the run.
            XSelectInput(display, DefaultRootWindow(display), NoEventMask);
            return launch;
        }

        // Launch to exit of one run of another screenshot program.
        std::optional<double> RunTimed(const std::vector<std::string>& command)
        {
            const auto start = Clock::now();
            BackgroundChild child(command);
            const std::optional<int> status = child.Wait(60s);
            const auto end = Clock::now();
            // Killed at the time limit, or 127: the program could not be started.
            if (!status || (WIFEXITED(*status) && WEXITSTATUS(*status) == 127))
            {
                return std::nullopt;
            }
            return Seconds(end - start);
        }
    }

    void RunPallwick(Display* display, const Size& size, const std::string& program, Samples& samples)
    {
        // Pallwick writes its snips into this folder through -o; emptying it before and after
        // keeps one run's files out of the next.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("pallwick-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::unique_ptr<BackgroundChild> child;
        const Launch launch = StartWatched(display, size, {program, "-o", folder.string()}, child);
        Add(samples, "pallwick mapped", launch.mapped);
        Add(samples, "pallwick frame", launch.firstFrame);
        // Idle use and snips need a drawn overlay; without a first frame only memory is recorded.
        if (launch.firstFrame)
        {
            samples["pallwick idle"].push_back(IdleCores(*child));
            const SnipInput input(display);
            // 100,100 to 900,700 is an 800x600 region, the size scrot and maim take below.
            Add(samples, "pallwick snip region", input.Snip(100, 100, 900, 700, folder.string()));
            // Corner to corner: a selection's corner on the last pixel takes the last column and
            // row in, so this snips the whole display.
            Add(samples, "pallwick snip full", input.Snip(0, 0, size.width - 1, size.height - 1, folder.string()));
            input.Key(XK_Escape, true);
            input.Key(XK_Escape, false);
        }
        samples["pallwick memory"].push_back(PeakMebibytes(*child));
        std::filesystem::remove_all(folder);
    }

    void RunOverlay(Display* display, const Size& size, const std::string& program, Samples& samples)
    {
        std::unique_ptr<BackgroundChild> child;
        const Launch launch = StartWatched(display, size, {program}, child);
        Add(samples, "overlay mapped", launch.mapped);
        Add(samples, "overlay frame", launch.firstFrame);
        if (launch.firstFrame)
        {
            samples["overlay idle"].push_back(IdleCores(*child));
        }
        // The overlay draws until it is killed; SIGTERM ends it and PeakMebibytes reaps it.
        kill(child->GetPid(), SIGTERM);
        samples["overlay memory"].push_back(PeakMebibytes(*child));
    }

    void RunCapture(Display* display, const Size& size, Samples& samples)
    {
        const int screen = DefaultScreen(display);
        XShmSegmentInfo segment{};
        XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                        ZPixmap, nullptr, &segment, size.width, size.height);
        segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * size.height, IPC_CREAT | 0600);
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        XShmAttach(display, &segment);
        // Removed at once, so the segment is freed when both sides detach.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        // The first transfer into a new segment, as a program that starts does it, then another.
        for (const char* name : {"xshm", "xshm again"})
        {
            // Only the transfer is timed, not the segment's setup.
            const auto start = Clock::now();
            XShmGetImage(display, DefaultRootWindow(display), image, 0, 0, AllPlanes);
            samples[name].push_back(Seconds(Clock::now() - start));
        }
        XShmDetach(display, &segment);
        XDestroyImage(image);
        shmdt(segment.shmaddr);

        const auto start = Clock::now();
        // The same screen over the socket, reply included, for comparison.
        XImage* plain = XGetImage(display, DefaultRootWindow(display), 0, 0, size.width, size.height, AllPlanes, ZPixmap);
        samples["xgetimage"].push_back(Seconds(Clock::now() - start));
        XDestroyImage(plain);
    }

    bool Installed(const std::string& program)
    {
        // command -v exits 0 only when the shell finds the program.
        return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
    }

    void RunOthers(Samples& samples)
    {
        // All four runs share one file, removed at the end.
        const std::string file =
            (std::filesystem::temp_directory_path() / ("pallwick-bench-" + std::to_string(getpid()) + ".png")).string();
        if (Installed("scrot"))
        {
            // scrot takes x,y,w,h and maim WxH+X+Y: both are 800x600 at (100,100).
            Add(samples, "scrot region", RunTimed({"scrot", "-o", "-a", "100,100,800,600", file}));
            Add(samples, "scrot full", RunTimed({"scrot", "-o", file}));
        }
        if (Installed("maim"))
        {
            Add(samples, "maim region", RunTimed({"maim", "-g", "800x600+100+100", file}));
            Add(samples, "maim full", RunTimed({"maim", file}));
        }
        std::filesystem::remove(file);
    }
}
