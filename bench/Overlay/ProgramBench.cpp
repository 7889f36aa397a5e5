// Whole-program benchmark: starts Pallwick on a private Xvfb at each screen size, beside a bare
// OpenGL overlay, a bare XShmGetImage and other screenshot programs in the same run, and prints
// the medians as a Markdown table.
//
//     ProgramBench --pallwick PATH --overlay PATH [--runs N] [--sizes 1920x1080,3840x2160]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;

    // The root's colour before any program starts; the probe pixel leaves it at the first frame.
    constexpr unsigned long s_rootColour = 0x6080A0;
    // Time for each step of a drag to reach the program before the next one.
    constexpr auto s_inputStep = 150ms;

    double Seconds(Clock::duration duration)
    {
        return std::chrono::duration<double>(duration).count();
    }

    std::optional<double> Median(std::vector<double> values)
    {
        if (values.empty())
        {
            return std::nullopt;
        }
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    }

    struct Size
    {
        int width = 0;
        int height = 0;
        std::string Text() const { return std::to_string(width) + "x" + std::to_string(height); }
    };

    // A child process; killed and reaped on destruction unless it was waited for.
    class Child
    {
    public:
        explicit Child(const std::vector<std::string>& arguments)
        {
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
            {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            {
                m_pid = -1;
            }
            posix_spawn_file_actions_destroy(&actions);
        }
        ~Child()
        {
            if (m_pid > 0)
            {
                kill(m_pid, SIGKILL);
                Wait();
            }
        }
        Child(const Child&) = delete;
        Child& operator=(const Child&) = delete;

        pid_t Pid() const { return m_pid; }

        // Waits for the end, killing the child after the timeout; the peak resident size in MiB.
        double Wait(Clock::duration timeout = 60s)
        {
            const auto end = Clock::now() + timeout;
            int status = 0;
            rusage usage{};
            while (m_pid > 0 && wait4(m_pid, &status, WNOHANG, &usage) == 0)
            {
                if (Clock::now() > end)
                {
                    kill(m_pid, SIGKILL);
                }
                std::this_thread::sleep_for(2ms);
            }
            m_pid = -1;
            return static_cast<double>(usage.ru_maxrss) / 1024.0;
        }

        // CPU time of all threads in seconds.
        double CpuTime() const
        {
            double total = 0.0;
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error))
            {
                std::ifstream stream(task.path() / "schedstat");
                double nanoseconds = 0.0;
                if (stream >> nanoseconds)
                {
                    total += nanoseconds / 1e9;
                }
            }
            return total;
        }

    private:
        pid_t m_pid = -1;
    };

    // A private Xvfb with the root painted in one colour.
    class Server
    {
    public:
        explicit Server(const Size& size)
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
        ~Server()
        {
            if (m_display != nullptr)
            {
                XCloseDisplay(m_display);
            }
        }

        Display* Get() const { return m_display; }

    private:
        std::unique_ptr<Child> m_child;
        std::string m_name;
        Display* m_display = nullptr;
    };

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

    // Darker than the root in every channel: the dimmed capture is on the screen.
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

    struct Launch
    {
        std::optional<double> mapped;
        std::optional<double> firstFrame;
    };

    // From the start of the child to its first mapped top-level window and to the dimmed probe
    // pixel, which lies off the pointer's guide lines and magnifier.
    Launch WatchLaunch(Display* display, const Size& size, Clock::time_point start)
    {
        Launch launch;
        const auto end = start + 30s;
        const int fd = ConnectionNumber(display);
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

    double IdleCores(const Child& child)
    {
        // Let the start's last work settle first.
        std::this_thread::sleep_for(1s);
        const auto start = Clock::now();
        const double before = child.CpuTime();
        std::this_thread::sleep_for(1s);
        return (child.CpuTime() - before) / Seconds(Clock::now() - start);
    }

    // Waits until both an image and a metadata file have been written into the folder.
    std::optional<double> WaitForFiles(int inotify, Clock::time_point start)
    {
        bool image = false;
        bool meta = false;
        alignas(inotify_event) char buffer[4096];
        while (!(image && meta))
        {
            pollfd descriptor{inotify, POLLIN, 0};
            if (poll(&descriptor, 1, 60000) <= 0)
            {
                return std::nullopt;
            }
            const ssize_t length = read(inotify, buffer, sizeof(buffer));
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

    struct Input
    {
        Display* display;

        void MoveTo(int x, int y) const { Send([&] { XTestFakeMotionEvent(display, -1, x, y, CurrentTime); }); }
        void Button(bool press) const { Send([&] { XTestFakeButtonEvent(display, 1, press, CurrentTime); }); }
        void Key(KeySym symbol, bool press) const
        {
            Send([&] { XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), press, CurrentTime); });
        }

        template <typename Request>
        void Send(Request request) const
        {
            request();
            XSync(display, False);
        }

        // A drag with the left button; the time from the release to both files in the folder.
        std::optional<double> Snip(int left, int top, int right, int bottom, const std::string& folder) const
        {
            MoveTo(left, top);
            std::this_thread::sleep_for(s_inputStep);
            Button(true);
            std::this_thread::sleep_for(s_inputStep);
            MoveTo(right, bottom);
            std::this_thread::sleep_for(s_inputStep);
            const int inotify = inotify_init1(IN_CLOEXEC);
            inotify_add_watch(inotify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
            Button(false);
            const std::optional<double> elapsed = WaitForFiles(inotify, Clock::now());
            close(inotify);
            return elapsed;
        }
    };

    using Samples = std::map<std::string, std::vector<double>>;

    void Add(Samples& samples, const std::string& name, std::optional<double> value)
    {
        if (value)
        {
            samples[name].push_back(*value);
        }
    }

    void RunPallwick(Display* display, const Size& size, const std::string& program, Samples& samples)
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("pallwick-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, True);
        const auto start = Clock::now();
        Child child({program, "-o", folder.string()});
        const Launch launch = WatchLaunch(display, size, start);
        XSelectInput(display, DefaultRootWindow(display), NoEventMask);
        Add(samples, "pallwick mapped", launch.mapped);
        Add(samples, "pallwick frame", launch.firstFrame);
        if (launch.firstFrame)
        {
            samples["pallwick idle"].push_back(IdleCores(child));
            const Input input{display};
            Add(samples, "pallwick snip region", input.Snip(100, 100, 900, 700, folder.string()));
            Add(samples, "pallwick snip full", input.Snip(0, 0, size.width - 1, size.height - 1, folder.string()));
            input.Key(XK_Escape, true);
            input.Key(XK_Escape, false);
        }
        samples["pallwick memory"].push_back(child.Wait());
        std::filesystem::remove_all(folder);
    }

    void RunOverlay(Display* display, const Size& size, const std::string& program, Samples& samples)
    {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XSync(display, True);
        const auto start = Clock::now();
        Child child({program});
        const Launch launch = WatchLaunch(display, size, start);
        XSelectInput(display, DefaultRootWindow(display), NoEventMask);
        Add(samples, "overlay mapped", launch.mapped);
        Add(samples, "overlay frame", launch.firstFrame);
        if (launch.firstFrame)
        {
            samples["overlay idle"].push_back(IdleCores(child));
        }
        kill(child.Pid(), SIGTERM);
        samples["overlay memory"].push_back(child.Wait());
    }

    // XShmGetImage and XGetImage of the whole screen, each timed on its own.
    void RunCapture(Display* display, const Size& size, Samples& samples)
    {
        const int screen = DefaultScreen(display);
        XShmSegmentInfo segment{};
        XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                        ZPixmap, nullptr, &segment, size.width, size.height);
        segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * size.height, IPC_CREAT | 0600);
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        XShmAttach(display, &segment);
        shmctl(segment.shmid, IPC_RMID, nullptr);
        // The first transfer into a new segment, as a program that starts does it, then another.
        for (const char* name : {"xshm", "xshm again"})
        {
            const auto start = Clock::now();
            XShmGetImage(display, DefaultRootWindow(display), image, 0, 0, AllPlanes);
            samples[name].push_back(Seconds(Clock::now() - start));
        }
        XShmDetach(display, &segment);
        XDestroyImage(image);
        shmdt(segment.shmaddr);

        const auto start = Clock::now();
        XImage* plain = XGetImage(display, DefaultRootWindow(display), 0, 0, size.width, size.height, AllPlanes, ZPixmap);
        samples["xgetimage"].push_back(Seconds(Clock::now() - start));
        XDestroyImage(plain);
    }

    // Launch to exit of one run of another screenshot program.
    std::optional<double> RunTimed(const std::vector<std::string>& command)
    {
        const auto start = Clock::now();
        Child child(command);
        if (child.Pid() <= 0)
        {
            return std::nullopt;
        }
        child.Wait();
        return Seconds(Clock::now() - start);
    }

    bool Installed(const std::string& program)
    {
        return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
    }

    void RunOthers(const Size& size, Samples& samples)
    {
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("pallwick-bench-" + std::to_string(getpid()) + ".png")).string();
        const std::string full = size.Text() + "+0+0";
        if (Installed("scrot"))
        {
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

    std::string Format(std::optional<double> value, const char* unit, double scale = 1.0, int decimals = 2)
    {
        if (!value)
        {
            return "n/a";
        }
        char text[64];
        std::snprintf(text, sizeof(text), "%.*f%s", decimals, *value * scale, unit);
        return text;
    }

    std::optional<double> Ratio(std::optional<double> a, std::optional<double> b)
    {
        return a && b && *b > 0 ? std::optional<double>(*a / *b) : std::nullopt;
    }

    struct Row
    {
        std::string label;
        std::vector<std::string> cells;
    };

    void PrintTable(const std::vector<Size>& sizes, const std::vector<Samples>& results, const std::vector<std::string>& notes)
    {
        std::vector<Row> rows;
        auto row = [&](const std::string& label, auto cell) {
            Row next{label, {}};
            for (std::size_t index = 0; index < sizes.size(); ++index)
            {
                next.cells.push_back(cell(results[index], sizes[index]));
            }
            rows.push_back(next);
        };
        auto median = [](const Samples& samples, const std::string& name) {
            const auto found = samples.find(name);
            return found == samples.end() ? std::nullopt : Median(found->second);
        };
        auto seconds = [&](const std::string& name) {
            return [&, name](const Samples& samples, const Size&) { return Format(median(samples, name), " s"); };
        };
        auto milliseconds = [&](const std::string& name) {
            return [&, name](const Samples& samples, const Size&) {
                return Format(median(samples, name), " ms", 1000.0, 1);
            };
        };
        row("Pallwick: launch → overlay window mapped", seconds("pallwick mapped"));
        row("Pallwick: launch → first frame (probe pixel dimmed)", seconds("pallwick frame"));
        row("bare GL overlay: launch → window mapped", seconds("overlay mapped"));
        row("bare GL overlay: launch → first frame", seconds("overlay frame"));
        row("first frame, Pallwick ÷ bare overlay (goal ≤ 1.2)", [&](const Samples& samples, const Size&) {
            return Format(Ratio(median(samples, "pallwick frame"), median(samples, "overlay frame")), "×");
        });
        row("Pallwick: idle CPU over one second (goal ≤ 0.05)", [&](const Samples& samples, const Size&) {
            return Format(median(samples, "pallwick idle"), " cores", 1.0, 3);
        });
        row("bare GL overlay: idle CPU", [&](const Samples& samples, const Size&) {
            return Format(median(samples, "overlay idle"), " cores", 1.0, 3);
        });
        row("Pallwick: peak memory, with both snips", [&](const Samples& samples, const Size&) {
            return Format(median(samples, "pallwick memory"), " MiB", 1.0, 0);
        });
        row("goal: bare overlay peak + 3 × capture", [&](const Samples& samples, const Size& size) {
            const std::optional<double> bare = median(samples, "overlay memory");
            const double capture = 4.0 * size.width * size.height / (1024.0 * 1024.0);
            return bare ? Format(*bare + 3.0 * capture, " MiB", 1.0, 0) + " (" + Format(*bare, " MiB", 1.0, 0) + " + 3 × " +
                              Format(capture, " MiB", 1.0, 0) + ")"
                        : std::string("n/a");
        });
        row("Pallwick: release → files written, 800x600", milliseconds("pallwick snip region"));
        row("Pallwick: release → files written, full display", milliseconds("pallwick snip full"));
        row("scrot: launch → exit, 800x600", milliseconds("scrot region"));
        row("scrot: launch → exit, full display", milliseconds("scrot full"));
        row("maim: launch → exit, 800x600", milliseconds("maim region"));
        row("maim: launch → exit, full display", milliseconds("maim full"));
        row("bare XShmGetImage, full display, new segment", milliseconds("xshm"));
        row("bare XShmGetImage, full display, same segment again", milliseconds("xshm again"));
        row("bare XGetImage, full display", milliseconds("xgetimage"));

        std::printf("| figure (median) |");
        for (const Size& size : sizes)
        {
            std::printf(" %s |", size.Text().c_str());
        }
        std::printf("\n|---|");
        for (std::size_t index = 0; index < sizes.size(); ++index)
        {
            std::printf("---|");
        }
        std::printf("\n");
        for (const Row& next : rows)
        {
            std::printf("| %s |", next.label.c_str());
            for (const std::string& cell : next.cells)
            {
                std::printf(" %s |", cell.c_str());
            }
            std::printf("\n");
        }
        for (const std::string& note : notes)
        {
            std::printf("\n%s\n", note.c_str());
        }
    }

    std::vector<Size> ParseSizes(const std::string& text)
    {
        std::vector<Size> sizes;
        std::size_t start = 0;
        while (start < text.size())
        {
            const std::size_t end = std::min(text.find(',', start), text.size());
            Size size;
            if (std::sscanf(text.substr(start, end - start).c_str(), "%dx%d", &size.width, &size.height) == 2)
            {
                sizes.push_back(size);
            }
            start = end + 1;
        }
        return sizes;
    }
}

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options{{"--runs", "5"}, {"--sizes", "1920x1080,3840x2160"}};
    for (int index = 1; index + 1 < argc; index += 2)
    {
        options[argv[index]] = argv[index + 1];
    }
    if (options["--pallwick"].empty() || options["--overlay"].empty())
    {
        std::fprintf(stderr, "usage: %s --pallwick PATH --overlay PATH [--runs N] [--sizes WxH,...]\n", argv[0]);
        return 2;
    }
    // Pallwick ends other copies of its own name: a private one keeps other runs alive.
    const std::filesystem::path original = options["--pallwick"];
    const std::filesystem::path pallwick = original.parent_path() / ("Pallwick-b" + std::to_string(getpid()));
    std::filesystem::remove(pallwick);
    std::filesystem::create_hard_link(original, pallwick);
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("pallwick-bench-home-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);

    const int runs = std::max(1, std::atoi(options["--runs"].c_str()));
    const std::vector<Size> sizes = ParseSizes(options["--sizes"]);
    std::vector<Samples> results;
    std::vector<std::string> notes;
    for (const std::string program : {"scrot", "maim"})
    {
        if (!Installed(program))
        {
            notes.push_back("Skipped " + program + ": not installed.");
        }
    }
    for (const Size& size : sizes)
    {
        std::fprintf(stderr, "%s: %d runs\n", size.Text().c_str(), runs);
        Samples samples;
        Server server(size);
        if (server.Get() == nullptr)
        {
            notes.push_back("Skipped " + size.Text() + ": Xvfb did not start.");
            results.push_back(samples);
            continue;
        }
        // Alternating, so that a slow stretch of the shared machine hits both alike.
        for (int run = 0; run < runs; ++run)
        {
            RunOverlay(server.Get(), size, options["--overlay"], samples);
            RunPallwick(server.Get(), size, pallwick.string(), samples);
            RunCapture(server.Get(), size, samples);
            RunOthers(size, samples);
        }
        results.push_back(samples);
    }
    std::filesystem::remove(pallwick);
    std::filesystem::remove_all(home);
    PrintTable(sizes, results, notes);
    return 0;
}
