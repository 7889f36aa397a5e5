#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Support/XServer.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Pallwick without a usable HOME: the user folder, and with it the default output folder, does
// not exist. The snips would have nowhere to go, so a run without -o ends before any window
// opens; with -o it runs as usual.
namespace Orvia::Tests
{
    namespace
    {
        using namespace std::chrono_literals;

        std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
        {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            {
                files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            return files;
        }

        // The program under a name of its own, started from a working folder of the test's
        // own, on a small screen whose top-level windows this test's connection watches.
        class PallwickHomeTest : public XServerUserTest
        {
        protected:
            XServerOptions GetServerOptions() const override
            {
                XServerOptions options;
                options.openGl = DrawsOverlay();
                options.screen = "800x600x24";
                return options;
            }

            virtual bool DrawsOverlay() const { return true; }

            void SetUp() override
            {
                XServerUserTest::SetUp();
                XSelectInput(m_user.get(), DefaultRootWindow(m_user.get()), SubstructureNotifyMask);
                XSync(m_user.get(), False);
            }

            // HOME as the row gives it: std::nullopt removes the variable.
            ChildOptions Options(const std::optional<std::string>& home) const
            {
                ChildOptions options;
                options.environment["HOME"] = home;
                options.workingDirectory = m_current.GetPath();
                options.timeout = 30s;
                return options;
            }

            // Whether a top-level window was created since the watch began.
            bool AnyWindowCreated()
            {
                XSync(m_user.get(), False);
                XEvent event;
                return XCheckTypedEvent(m_user.get(), CreateNotify, &event) != 0;
            }

            // Waits until a top-level window is mapped and shows something other than the
            // black screen: the snipping tool's guides and magnifier are drawn.
            bool WaitForDrawnOverlay(std::future<ChildResult>& run)
            {
                const auto end = std::chrono::steady_clock::now() + 20s;
                std::optional<::Window> overlay;
                while (std::chrono::steady_clock::now() < end && run.wait_for(0s) != std::future_status::ready)
                {
                    XEvent event;
                    while (!overlay && XCheckTypedEvent(m_user.get(), MapNotify, &event) != 0)
                    {
                        overlay = event.xmap.window;
                    }
                    if (overlay && IsDrawn())
                    {
                        return true;
                    }
                    std::this_thread::sleep_for(50ms);
                }
                return false;
            }

            bool IsDrawn()
            {
                Display* display = m_user.get();
                const int width = DisplayWidth(display, DefaultScreen(display));
                const int height = DisplayHeight(display, DefaultScreen(display));
                XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
                if (image == nullptr)
                {
                    return false;
                }
                bool drawn = false;
                for (int y = 0; y < height && !drawn; y += 2)
                {
                    for (int x = 0; x < width && !drawn; ++x)
                    {
                        drawn = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
                    }
                }
                XDestroyImage(image);
                return drawn;
            }

            // Escape, pressed and released, until the run ends: the overlay takes keys once its
            // frame loop runs, which the first drawn frame does not prove to the microsecond.
            bool EndWithEscape(std::future<ChildResult>& run)
            {
                Display* display = m_user.get();
                const unsigned keycode = XKeysymToKeycode(display, XK_Escape);
                for (int attempt = 0; attempt < 10; ++attempt)
                {
                    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
                    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
                    XSync(display, False);
                    if (run.wait_for(1s) == std::future_status::ready)
                    {
                        return true;
                    }
                }
                return false;
            }

            const std::string& Current() const { return m_current.GetPath(); }
            const std::string& Scratch() const { return m_scratch.GetPath(); }

            ProgramRunner m_pallwick{ORVIA_BIN_DIR "/Pallwick"};

        private:
            TempFolder m_current;
            TempFolder m_scratch;
        };

        struct UnusableHome
        {
            const char* name;
            // Makes the folders the row needs and gives HOME's value, or std::nullopt to unset it.
            std::optional<std::string> (*make)(const std::string& scratch, const std::string& current);
        };

        std::ostream& operator<<(std::ostream& stream, const UnusableHome& home)
        {
            return stream << home.name;
        }

        const UnusableHome s_unusableHomes[] = {
            {"Unset", [](const std::string&, const std::string&) -> std::optional<std::string> { return std::nullopt; }},
            {"Empty", [](const std::string&, const std::string&) -> std::optional<std::string> { return ""; }},
            // An existing folder, named from the current folder.
            {"Relative",
             [](const std::string&, const std::string& current) -> std::optional<std::string> {
                 std::filesystem::create_directory(current + "/home");
                 return "home";
             }},
            {"Missing", [](const std::string& scratch, const std::string&) -> std::optional<std::string> {
                 return scratch + "/missing";
             }},
            {"RegularFile",
             [](const std::string& scratch, const std::string&) -> std::optional<std::string> {
                 WriteFile(scratch + "/file", "");
                 return scratch + "/file";
             }},
            // An existing absolute folder whose name is not UTF-8.
            {"NotUtf8",
             [](const std::string& scratch, const std::string&) -> std::optional<std::string> {
                 std::filesystem::create_directory(scratch + "/\xff\xfe");
                 return scratch + "/\xff\xfe";
             }},
        };

        class PallwickUnusableHomeTest : public PallwickHomeTest, public ::testing::WithParamInterface<UnusableHome>
        {
        protected:
            bool DrawsOverlay() const override { return false; }
        };
    }

    TEST_P(PallwickUnusableHomeTest, WithoutOutputFolderEndsBeforeAnyWindow)
    {
        const std::optional<std::string> home = GetParam().make(Scratch(), Current());
        const std::vector<std::filesystem::path> scratchBefore = FilesIn(Scratch());
        const std::vector<std::filesystem::path> currentBefore = FilesIn(Current());

        const ChildResult result = m_pallwick.Run({"-s", "true"}, Options(home));

        EXPECT_EQ(result.exitCode, 253);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to initialize systems", -3));
        EXPECT_NE(result.out.find("Error: Failed to create output directory: \"\"\n"), std::string::npos)
            << result.out;
        EXPECT_FALSE(AnyWindowCreated());
        // Nothing went to the current folder, nor to where HOME points.
        EXPECT_EQ(FilesIn(Current()), currentBefore);
        EXPECT_EQ(FilesIn(Scratch()), scratchBefore);
    }

    INSTANTIATE_TEST_SUITE_P(Homes, PallwickUnusableHomeTest, ::testing::ValuesIn(s_unusableHomes),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST_F(PallwickHomeTest, WithoutHomeAnOutputFolderStillRuns)
    {
        const std::string folder = Scratch() + "/snips";
        std::future<ChildResult> run = std::async(std::launch::async, [&] {
            return m_pallwick.Run({"-o", folder}, Options(std::nullopt));
        });
        EXPECT_TRUE(WaitForDrawnOverlay(run));
        // The watch the table relies on sees the program's window.
        EXPECT_TRUE(AnyWindowCreated());
        ASSERT_TRUE(EndWithEscape(run));
        const ChildResult result = run.get();

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Success", 0));
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(FilesIn(folder).empty());
        EXPECT_TRUE(FilesIn(Current()).empty());
        // Without a user folder there is no log file, and the log says so.
        EXPECT_NE(result.out.find("] No log file: the log goes to standard output only.\n"), std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("Using '"), std::string::npos) << result.out;
    }
}
