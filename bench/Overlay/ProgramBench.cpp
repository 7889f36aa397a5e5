// Whole-program benchmark: starts Pallwick on a private Xvfb at each screen size, beside a bare
// OpenGL overlay, a bare XShmGetImage and other screenshot programs in the same run, and prints
// the medians as a Markdown table.
//
//     ProgramBench --pallwick PATH --overlay PATH [--runs N] [--sizes 1920x1080,3840x2160]
#include "PrivateServer.hpp"
#include "ProgramRuns.hpp"
#include "ResultTable.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    using namespace OrviaBench;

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

    // Every run of one size on one server. The two overlays take turns at going first, so that
    // a slow stretch of the shared machine, or what the one before left behind, hits both alike.
    Samples RunSize(Display* display, const Size& size, int runs, const std::string& pallwick,
                    const std::string& overlay)
    {
        Samples samples;
        for (int run = 0; run < runs; ++run)
        {
            if (run % 2 == 0)
            {
                RunOverlay(display, size, overlay, samples);
                RunPallwick(display, size, pallwick, samples);
            }
            else
            {
                RunPallwick(display, size, pallwick, samples);
                RunOverlay(display, size, overlay, samples);
            }
            RunCapture(display, size, samples);
            RunOthers(samples);
        }
        return samples;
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
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("pallwick-bench-home-" + std::to_string(getpid()));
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
        std::optional<PrivateServer> server;
        try
        {
            server.emplace(size);
        }
        catch (const std::exception& error)
        {
            notes.push_back("Skipped " + size.Text() + ": " + error.what());
            results.emplace_back();
            continue;
        }
        results.push_back(RunSize(server->Get(), size, runs, pallwick.string(), options["--overlay"]));
    }
    std::filesystem::remove(pallwick);
    std::filesystem::remove_all(home);
    PrintTable(sizes, results, notes);
    return 0;
}
