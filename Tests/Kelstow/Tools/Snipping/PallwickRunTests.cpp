#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Multimedia/Bitmap.hpp"
#include "Multimedia/PngTestFile.hpp"
#include "Support/Fifo.hpp"
#include "Support/TestBitmap.hpp"
#include "Support/XServer.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using namespace std::chrono_literals;

        const std::string s_pallwick = ORVIA_BIN_DIR "/Pallwick";

        // The screen of every test: small, so that software rendering keeps up with the frames.
        constexpr int s_screenWidth = 800;
        constexpr int s_screenHeight = 600;

        struct Geometry
        {
            int x = 0;
            int y = 0;
            int width = 0;
            int height = 0;

            friend bool operator==(const Geometry&, const Geometry&) = default;
        };

        std::ostream& operator<<(std::ostream& stream, const Geometry& geometry)
        {
            return stream << geometry.width << "x" << geometry.height << "+" << geometry.x << "+" << geometry.y;
        }

        rapidjson::Document ParseJson(const std::string& text)
        {
            rapidjson::Document document;
            document.Parse(text.c_str());
            return document;
        }

        std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
        {
            std::vector<std::filesystem::path> files;
            if (std::filesystem::is_directory(folder))
            {
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
            return files;
        }

        std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder,
                                                              const std::string& extension)
        {
            std::vector<std::filesystem::path> files = FilesIn(folder);
            std::erase_if(files, [&](const auto& path) { return path.extension() != extension; });
            return files;
        }

        // The real program on this test's own server, with a fresh HOME, driven like a user
        // through XTest.
        class PallwickRunTest : public XServerUserTest
        {
        protected:
            XServerOptions GetServerOptions() const override
            {
                XServerOptions options;
                options.openGl = true;
                options.screen = m_screen;
                options.extraArguments = m_serverArguments;
                return options;
            }

            void TearDown() override
            {
                m_program.reset();
                m_compositor.reset();
                XServerUserTest::TearDown();
            }

            // From now on the server tells this test's connection, in order, of every top-level
            // window mapped or unmapped.
            void WatchTopLevelWindows()
            {
                XSelectInput(m_user.get(), DefaultRootWindow(m_user.get()), SubstructureNotifyMask);
                XSync(m_user.get(), False);
            }

            // The next `count` top-level windows mapped (MapNotify) or unmapped (UnmapNotify), or
            // fewer when the program ends or the time runs out first.
            std::vector<std::pair<int, ::Window>> MapChanges(std::size_t count, std::chrono::milliseconds timeout = 20s)
            {
                std::vector<std::pair<int, ::Window>> changes;
                const auto end = std::chrono::steady_clock::now() + timeout;
                while (changes.size() < count && std::chrono::steady_clock::now() < end && m_program->IsRunning())
                {
                    XEvent event;
                    while (changes.size() < count && XCheckMaskEvent(m_user.get(), SubstructureNotifyMask, &event))
                    {
                        if (event.type == MapNotify)
                        {
                            changes.emplace_back(MapNotify, event.xmap.window);
                        }
                        else if (event.type == UnmapNotify)
                        {
                            changes.emplace_back(UnmapNotify, event.xunmap.window);
                        }
                    }
                    std::this_thread::sleep_for(10ms);
                }
                return changes;
            }

            // Whether the program still has a window on the screen, mapped or not.
            bool HasWindows() { return FindOverlay(true).has_value() || FindOverlay(false).has_value(); }

            // `wrapper` goes before the program: a command that runs the rest of the line.
            BackgroundChild& Start(const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& environment = {},
                                   const std::vector<std::string>& wrapper = {})
            {
                std::vector<std::string> command{m_alias.GetPath()};
                command.insert(command.end(), arguments.begin(), arguments.end());
                ChildOptions options;
                options.launcher = wrapper;
                options.environment.insert(environment.begin(), environment.end());
                options.environment.try_emplace("HOME", m_home.GetPath());
                options.timeout = 15s;
                m_program = std::make_unique<BackgroundChild>(command, options);
                return *m_program;
            }

            // Waits until the overlay is on the screen with the snipping tool drawn on it: the
            // capture of the black screen stays black, the guide lines and the magnifier do not.
            // Without a window manager the program's windows are the only ones below the root.
            std::optional<Geometry> WaitForOverlay(std::chrono::milliseconds timeout = 20s)
            {
                const auto end = std::chrono::steady_clock::now() + timeout;
                while (std::chrono::steady_clock::now() < end && m_program->IsRunning())
                {
                    const std::optional<Geometry> geometry = FindOverlay(true);
                    if (geometry && IsDrawn(*geometry))
                    {
                        m_overlay = *geometry;
                        if (!WaitForGuidesAtPointer())
                        {
                            return std::nullopt;
                        }
                        return geometry;
                    }
                    std::this_thread::sleep_for(50ms);
                }
                return std::nullopt;
            }

            // Polls the condition for a few seconds.
            template <typename Condition>
            static bool Eventually(Condition condition)
            {
                const auto end = std::chrono::steady_clock::now() + 5s;
                while (!condition())
                {
                    if (std::chrono::steady_clock::now() > end)
                    {
                        return false;
                    }
                    std::this_thread::sleep_for(20ms);
                }
                return true;
            }

            // Whether a window of the program appears before it ends by itself.
            bool ShowsAWindowBeforeTheEnd()
            {
                const auto end = std::chrono::steady_clock::now() + 15s;
                bool shown = false;
                while (m_program->IsRunning() && std::chrono::steady_clock::now() < end)
                {
                    shown = shown || HasWindows();
                    std::this_thread::sleep_for(5ms);
                }
                return shown || HasWindows();
            }

            // The screen's pixels within the rectangle, 0xRRGGBB, rows top down.
            std::vector<std::uint32_t> ScreenPixels(const Geometry& area)
            {
                Display* display = m_user.get();
                XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                                          static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                                          AllPlanes, ZPixmap);
                std::vector<std::uint32_t> pixels;
                if (image == nullptr)
                {
                    return pixels;
                }
                for (int y = 0; y < area.height; ++y)
                {
                    for (int x = 0; x < area.width; ++x)
                    {
                        pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
                    }
                }
                XDestroyImage(image);
                return pixels;
            }

            // Paints the pattern on the root as a desktop program does: as its background and as
            // the pixmap that compositing managers draw the desktop from.
            void PaintDesktop(std::uint32_t (*pattern)(int x, int y))
            {
                Display* display = m_user.get();
                const ::Window root = DefaultRootWindow(display);
                const int screen = DefaultScreen(display);
                const int width = DisplayWidth(display, screen);
                const int height = DisplayHeight(display, screen);
                const Pixmap pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width),
                                                    static_cast<unsigned>(height), 24);
                XImage* image = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
                ASSERT_NE(image, nullptr);
                for (int y = 0; y < height; ++y)
                {
                    for (int x = 0; x < width; ++x)
                    {
                        XPutPixel(image, x, y, pattern(x, y));
                    }
                }
                const GC gc = XCreateGC(display, pixmap, 0, nullptr);
                XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
                XFreeGC(display, gc);
                XDestroyImage(image);
                for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
                {
                    XChangeProperty(display, root, XInternAtom(display, name, False), XA_PIXMAP, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
                }
                XSetWindowBackgroundPixmap(display, root, pixmap);
                XClearWindow(display, root);
                XSync(display, False);
            }

            // Starts a compositing manager and waits until it has taken the screen.
            void StartCompositingManager()
            {
                m_compositor = std::make_unique<BackgroundChild>(
                    std::vector<std::string>{"picom", "--backend", "xrender", "--config", "/dev/null"});
                const Atom selection = XInternAtom(m_user.get(), "_NET_WM_CM_S0", False);
                ASSERT_TRUE(Eventually([&] { return XGetSelectionOwner(m_user.get(), selection) != None; }));
            }

            // Whether the screen within the rectangle holds anything but black.
            bool IsDrawn(const Geometry& overlay)
            {
                Display* display = m_user.get();
                const int screenWidth = DisplayWidth(display, DefaultScreen(display));
                const int screenHeight = DisplayHeight(display, DefaultScreen(display));
                const int left = std::max(overlay.x, 0);
                const int top = std::max(overlay.y, 0);
                const int width = std::min(overlay.x + overlay.width, screenWidth) - left;
                const int height = std::min(overlay.y + overlay.height, screenHeight) - top;
                if (width <= 0 || height <= 0)
                {
                    return false;
                }
                XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(width),
                                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
                if (image == nullptr)
                {
                    return false;
                }
                bool drawn = false;
                for (int y = 0; y < height && !drawn; ++y)
                {
                    for (int x = 0; x < width && !drawn; ++x)
                    {
                        drawn = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
                    }
                }
                XDestroyImage(image);
                return drawn;
            }

            // The first top-level window, mapped or unmapped as asked.
            std::optional<Geometry> FindOverlay(bool viewable)
            {
                Display* display = m_user.get();
                ::Window root = 0;
                ::Window parent = 0;
                ::Window* children = nullptr;
                unsigned count = 0;
                if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
                {
                    return std::nullopt;
                }
                std::optional<Geometry> found;
                for (unsigned index = 0; index < count && !found; ++index)
                {
                    XWindowAttributes attributes;
                    if (XGetWindowAttributes(display, children[index], &attributes) != 0 &&
                        attributes.c_class == InputOutput && (attributes.map_state == IsViewable) == viewable)
                    {
                        found = Geometry{attributes.x, attributes.y, attributes.width, attributes.height};
                    }
                }
                if (children != nullptr)
                {
                    XFree(children);
                }
                return found;
            }

            // The screen's pixels within the rectangle, row by row, without alpha.
            std::vector<unsigned long> Pixels(const Geometry& area)
            {
                std::vector<unsigned long> pixels;
                XImage* image = XGetImage(m_user.get(), DefaultRootWindow(m_user.get()), area.x, area.y,
                                          static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                                          AllPlanes, ZPixmap);
                if (image == nullptr)
                {
                    return pixels;
                }
                for (int y = 0; y < area.height; ++y)
                {
                    for (int x = 0; x < area.width; ++x)
                    {
                        pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
                    }
                }
                XDestroyImage(image);
                return pixels;
            }

            bool IsAll(const Geometry& area, unsigned long colour)
            {
                const std::vector<unsigned long> pixels = Pixels(area);
                return !pixels.empty() &&
                       std::all_of(pixels.begin(), pixels.end(), [&](unsigned long pixel) { return pixel == colour; });
            }

            // The overlay window itself: the only mapped top-level window without a window manager.
            ::Window OverlayWindow()
            {
                ::Window root = 0;
                ::Window parent = 0;
                ::Window* children = nullptr;
                unsigned count = 0;
                ::Window found = 0;
                if (XQueryTree(m_user.get(), DefaultRootWindow(m_user.get()), &root, &parent, &children, &count) != 0)
                {
                    for (unsigned index = 0; index < count && found == 0; ++index)
                    {
                        XWindowAttributes attributes;
                        if (XGetWindowAttributes(m_user.get(), children[index], &attributes) != 0 &&
                            attributes.map_state == IsViewable)
                        {
                            found = children[index];
                        }
                    }
                    XFree(children);
                }
                return found;
            }

            // Paints the rectangle, in root pixels, straight into the overlay's window from this
            // test's connection, as another client may: the program learns nothing of it, so
            // the paint stays until the program presents a frame.
            void PaintOnOverlay(const Geometry& area, unsigned long colour)
            {
                const ::Window overlay = OverlayWindow();
                ASSERT_NE(overlay, 0u);
                GC gc = XCreateGC(m_user.get(), overlay, 0, nullptr);
                XSetForeground(m_user.get(), gc, 0xFF000000 | colour);
                // The overlay starts one pixel above the screen.
                XFillRectangle(m_user.get(), overlay, gc, area.x, area.y + 1, static_cast<unsigned>(area.width),
                               static_cast<unsigned>(area.height));
                XFreeGC(m_user.get(), gc);
                XSync(m_user.get(), False);
            }

            // Waits until the program's main thread went to sleep `count` more times. The frame
            // loop sleeps once a frame, so that many frames at most have passed.
            void WaitForFrames(int count)
            {
                const auto switches = [&] {
                    std::ifstream status("/proc/" + std::to_string(m_program->GetPid()) + "/status");
                    const std::string key = "voluntary_ctxt_switches:";
                    for (std::string line; std::getline(status, line);)
                    {
                        if (line.starts_with(key))
                        {
                            return std::stol(line.substr(key.size()));
                        }
                    }
                    return -1L;
                };
                const long start = switches();
                ASSERT_GE(start, 0);
                EXPECT_TRUE(Eventually([&] { return switches() >= start + count; }));
            }

            // Whether the overlay shows its guide lines crossing at (x, y) of the screen: the
            // row y and the column x + 1 are white far from the pointer, clear of the magnifier,
            // the selection and the popup beside it. A dimmed capture is never white there.
            bool GuidesShownAt(int x, int y)
            {
                const int top = std::max(m_overlay.y, 0);
                const int bottom = m_overlay.y + m_overlay.height - 1;
                const int left = m_overlay.x;
                const int right = m_overlay.x + m_overlay.width - 1;
                const int farRow = y - top < bottom - y ? bottom : top;
                const int farColumn = x - left < right - x ? right : left;
                return IsAll(Geometry{x + 1, farRow, 1, 1}, 0xFFFFFF) && IsAll(Geometry{farColumn, y, 1, 1}, 0xFFFFFF);
            }

            // Waits until the program has handled everything sent so far: the guide lines show
            // where the pointer now is. Events reach it in order, so a sign of the last one is a
            // sign of all of them.
            bool WaitForGuidesAtPointer()
            {
                ::Window root = 0;
                ::Window child = 0;
                int x = 0;
                int y = 0;
                int windowX = 0;
                int windowY = 0;
                unsigned mask = 0;
                XQueryPointer(m_user.get(), DefaultRootWindow(m_user.get()), &root, &child, &x, &y, &windowX, &windowY,
                              &mask);
                return Eventually([&] { return GuidesShownAt(x, y); });
            }

            // A relative motion, which reaches the program as raw motion too. It returns once the
            // guide lines followed the pointer.
            void MoveBy(int dx, int dy)
            {
                XTestFakeRelativeMotionEvent(m_user.get(), dx, dy, CurrentTime);
                Send();
                EXPECT_TRUE(WaitForGuidesAtPointer()) << "the guide lines did not follow a move by " << dx << ", " << dy;
            }

            void Button(unsigned button, bool press)
            {
                XTestFakeButtonEvent(m_user.get(), button, press ? True : False, CurrentTime);
                Send();
            }

            void Key(KeySym symbol, bool press)
            {
                XTestFakeKeyEvent(m_user.get(), XKeysymToKeycode(m_user.get(), symbol), press ? True : False,
                                  CurrentTime);
                Send();
            }

            void TapEscape()
            {
                Key(XK_Escape, true);
                Key(XK_Escape, false);
            }

            // From where the pointer is, by (x, y), then a left-button drag by (width, height).
            void Drag(int x, int y, int width, int height)
            {
                MoveBy(x, y);
                Button(1, true);
                MoveBy(width, height);
                Button(1, false);
            }

            void MovePointerTo(int x, int y)
            {
                XWarpPointer(m_user.get(), None, DefaultRootWindow(m_user.get()), 0, 0, 0, 0, x, y);
                XSync(m_user.get(), False);
            }

            std::string DefaultFolder(const std::string& name) const
            {
                return m_home.GetPath() + "/.orvia/.temp/" + name;
            }

            const std::string& Scratch() const { return m_scratch.GetPath(); }
            Display* User() const { return m_user.get(); }
            const std::string& Home() const { return m_home.GetPath(); }

            // Ends the X server under the running program; this test's own connection goes first.
            void KillServer()
            {
                m_user.reset();
                m_server.reset();
            }

            std::string m_screen = std::to_string(s_screenWidth) + "x" + std::to_string(s_screenHeight) + "x24";
            std::vector<std::string> m_serverArguments;

        private:
            void Send() { XSync(m_user.get(), False); }

            ProgramAlias m_alias{s_pallwick};
            TempFolder m_home;
            TempFolder m_scratch;
            std::unique_ptr<BackgroundChild> m_program;
            std::unique_ptr<BackgroundChild> m_compositor;
            // Where the overlay was found last.
            Geometry m_overlay;
        };

        const std::string s_success = ResultDocument("Success", 0);
    }

    // Xvfb puts the pointer in the middle of the screen; the drags below start from there.
    constexpr int s_centreX = s_screenWidth / 2;
    constexpr int s_centreY = s_screenHeight / 2;

    TEST_F(PallwickRunTest, OverlayCoversTheDisplayFromOnePixelAboveAndEscapeEndsWithoutFiles)
    {
        BackgroundChild& program = Start({});
        const std::optional<Geometry> overlay = WaitForOverlay();
        ASSERT_TRUE(overlay.has_value());
        EXPECT_EQ(*overlay, (Geometry{0, -1, s_screenWidth, s_screenHeight + 1}));

        // Pressing Escape alone does not end the run; releasing it does. The press itself shows
        // nothing: the guide lines following a move show that it was handled.
        Key(XK_Escape, true);
        MoveBy(10, 0);
        EXPECT_TRUE(program.IsRunning());
        Key(XK_Escape, false);
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(LastJsonDocument(result.out), s_success);
        EXPECT_NE(result.out.find("v0.3.0.0 Preview started."), std::string::npos);
        // The default folder is made even when nothing is saved in it.
        EXPECT_TRUE(std::filesystem::is_directory(DefaultFolder("Screenshots")));
        EXPECT_TRUE(FilesIn(DefaultFolder("Screenshots")).empty());
        EXPECT_FALSE(HasWindows());
    }

    class PallwickTwoMonitorTest : public PallwickRunTest
    {
    protected:
        PallwickTwoMonitorTest() { m_screen = "3840x1080x24"; }
    };

    TEST_F(PallwickTwoMonitorTest, OverlayOpensOnTheDisplayUnderThePointer)
    {
        Server().SetTwoMonitors();
        MovePointerTo(2500, 500);
        BackgroundChild& program = Start({});
        const std::optional<Geometry> overlay = WaitForOverlay();
        ASSERT_TRUE(overlay.has_value());
        EXPECT_EQ(*overlay, (Geometry{1920, -1, 1920, 1081}));
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // A selection drawn with the left button or with the Space key held.
    TEST_F(PallwickRunTest, OneShotSavesTheFirstSelectionAndEnds)
    {
        for (const bool withSpace : {false, true})
        {
            SCOPED_TRACE(withSpace ? "Space" : "left button");
            const std::string folder = Scratch() + (withSpace ? "/space" : "/button") + "/deeper";
            BackgroundChild& program = Start({"-s", "true", "-o", folder, "-t", "bmp"});
            ASSERT_TRUE(WaitForOverlay().has_value());
            if (withSpace)
            {
                // The first run's drag left the pointer elsewhere: start again from the middle.
                MovePointerTo(s_centreX, s_centreY);
                MoveBy(-300, -200);
                Key(XK_space, true);
                MoveBy(200, 150);
                Key(XK_space, false);
            }
            else
            {
                Drag(-300, -200, 200, 150);
            }
            const ChildResult& result = program.Finish();
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(LastJsonDocument(result.out), s_success);

            const std::vector<std::filesystem::path> images = FilesWithExtension(folder, ".bmp");
            const std::vector<std::filesystem::path> documents = FilesWithExtension(folder, ".json");
            ASSERT_EQ(images.size(), 1u);
            ASSERT_EQ(documents.size(), 1u);
            EXPECT_EQ(FilesIn(folder).size(), 2u);
            EXPECT_EQ(images[0].stem(), documents[0].stem());

            Multimedia::Bitmap snip;
            ASSERT_TRUE(snip.LoadFromFile(images[0]));
            EXPECT_EQ(snip.GetWidth(), 200);
            EXPECT_EQ(snip.GetHeight(), 150);
            const rapidjson::Document document = ParseJson(ReadFile(documents[0]));
            ASSERT_FALSE(document.HasParseError());
            EXPECT_EQ(std::string(document["id"].GetString()), documents[0].stem().string());
            EXPECT_EQ(document["image"]["size"]["width"].GetInt(), 200);
            EXPECT_EQ(document["image"]["size"]["height"].GetInt(), 150);
            EXPECT_FALSE(document["image"].HasMember("mask"));
        }
    }

    // Only a lower-case b as the first letter of the file type selects BMP, and a Delay is read
    // up to its first non-digit. The log names its file once the logger is up. Each file type is
    // a run of its own, so that the cases run side by side.
    struct TypeCase
    {
        const char* fileType;
        const char* extension;
        std::string magic;
    };

    void PrintTo(const TypeCase& typeCase, std::ostream* stream)
    {
        *stream << typeCase.fileType;
    }

    class PallwickFileTypeTest : public PallwickRunTest, public ::testing::WithParamInterface<TypeCase>
    {
    };

    TEST_P(PallwickFileTypeTest, FileTypeFollowsItsFirstLetterAndDelayItsLeadingNumber)
    {
        const TypeCase& typeCase = GetParam();
        const std::string folder = Scratch() + "/" + typeCase.fileType;
        BackgroundChild& program = Start({"-s", "true", "-o", folder, "-t", typeCase.fileType, "-d", "250ms"});
        ASSERT_TRUE(WaitForOverlay().has_value());
        MovePointerTo(s_centreX, s_centreY);
        Drag(-300, -200, 20, 10);
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LastJsonDocument(result.out), s_success);

        const std::vector<std::filesystem::path> images = FilesWithExtension(folder, typeCase.extension);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(FilesWithExtension(folder, ".json").size(), 1u);
        EXPECT_EQ(FilesIn(folder).size(), 2u);
        EXPECT_TRUE(ReadFile(images[0].string()).starts_with(typeCase.magic));

        const std::string marker = "] Using '";
        const std::size_t start = result.out.find(marker);
        ASSERT_NE(start, std::string::npos) << result.out;
        const std::size_t end = result.out.find("'.\n", start);
        ASSERT_NE(end, std::string::npos) << result.out;
        const std::string logFile = result.out.substr(start + marker.size(), end - start - marker.size());
        EXPECT_TRUE(logFile.starts_with(Home() + "/")) << logFile;
        EXPECT_TRUE(std::filesystem::is_regular_file(logFile)) << logFile;
    }

    INSTANTIATE_TEST_SUITE_P(, PallwickFileTypeTest,
                             ::testing::Values(TypeCase{"b", ".bmp", "BM"}, TypeCase{"bitmap", ".bmp", "BM"},
                                               TypeCase{"BMP", ".png", "\x89PNG"}),
                             [](const ::testing::TestParamInfo<TypeCase>& info) {
                                 return std::string(info.param.fileType) + "_" + std::to_string(info.index);
                             });

    TEST_F(PallwickRunTest, WithoutOneShotEverySelectionIsSavedUntilEscape)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        Drag(-300, -200, 100, 50);
        Drag(100, 100, 40, 30);
        const std::string folder = DefaultFolder("Screenshots");
        EXPECT_TRUE(Eventually([&] { return FilesWithExtension(folder, ".json").size() == 2; }));
        EXPECT_TRUE(program.IsRunning());
        TapEscape();
        const ChildResult& result = program.Finish();
        EXPECT_EQ(LastJsonDocument(result.out), s_success);

        const std::vector<std::filesystem::path> images = FilesWithExtension(folder, ".png");
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(FilesWithExtension(folder, ".json").size(), 2u);
        std::vector<std::pair<int, int>> sizes;
        for (const std::filesystem::path& image : images)
        {
            Multimedia::Bitmap snip;
            ASSERT_TRUE(snip.LoadFromFile(image));
            sizes.emplace_back(snip.GetWidth(), snip.GetHeight());
            std::filesystem::path document = image;
            EXPECT_TRUE(std::filesystem::exists(document.replace_extension(".json")));
        }
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{40, 30}, {100, 50}}));
    }

    // Only the left button draws: releasing the right one drops the selection in progress, and
    // the left button's later release then finds none.
    TEST_F(PallwickRunTest, RightButtonDropsTheSelection)
    {
        BackgroundChild& program = Start({"-s", "true"});
        ASSERT_TRUE(WaitForOverlay().has_value());
        MoveBy(-300, -200);
        Button(1, true);
        MoveBy(200, 150);
        Button(3, true);
        Button(3, false);
        Button(1, false);
        // A saved snip would have ended the run; the guide lines following a move show that the
        // release was handled.
        MoveBy(10, 10);
        EXPECT_TRUE(program.IsRunning());
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
        EXPECT_TRUE(FilesIn(DefaultFolder("Screenshots")).empty());
    }

    TEST_F(PallwickRunTest, AnnotationModeKeepsTheCaptureAndOneFileOfEverySelection)
    {
        BackgroundChild& program = Start({"-a", "true"});
        ASSERT_TRUE(WaitForOverlay().has_value());
        Drag(-300, -200, 100, 50);
        Drag(100, 100, 40, 30);
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);

        const std::string folder = DefaultFolder("Annotations");
        const std::vector<std::filesystem::path> images = FilesWithExtension(folder, ".png");
        const std::vector<std::filesystem::path> documents = FilesWithExtension(folder, ".json");
        ASSERT_EQ(images.size(), 1u);
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_EQ(images[0].stem(), documents[0].stem());
        Multimedia::Bitmap capture;
        ASSERT_TRUE(capture.LoadFromFile(images[0]));
        EXPECT_EQ(capture.GetWidth(), s_screenWidth);
        EXPECT_EQ(capture.GetHeight(), s_screenHeight);

        const rapidjson::Document document = ParseJson(ReadFile(documents[0]));
        ASSERT_FALSE(document.HasParseError());
        EXPECT_EQ(document["image"]["size"]["width"].GetInt(), s_screenWidth);
        const auto& annotations = document["annotations"];
        ASSERT_EQ(annotations.Size(), 2u);
        const int expected[2][4] = {{100, 100, 200, 150}, {300, 250, 340, 280}};
        for (rapidjson::SizeType index = 0; index < 2; ++index)
        {
            const auto& rectangle = annotations[index]["rectangle"];
            EXPECT_EQ(rectangle["xmin"].GetInt(), expected[index][0]);
            EXPECT_EQ(rectangle["ymin"].GetInt(), expected[index][1]);
            EXPECT_EQ(rectangle["xmax"].GetInt(), expected[index][2]);
            EXPECT_EQ(rectangle["ymax"].GetInt(), expected[index][3]);
        }
    }

    // The saved file's path shows around 0.15 of the height above the bottom, and goes after its
    // second while the run goes on. The band looked at lies right of the vertical guide line at the pointer
    // (x 300 after the drag) and below the horizontal one and the magnifier.
    TEST_F(PallwickRunTest, PopupShowsTheSavedPathForASecond)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        const Geometry textBand{320, s_screenHeight - 120, s_screenWidth - 330, 60};
        Drag(-300, -200, 200, 150);
        EXPECT_TRUE(Eventually([&] { return IsDrawn(textBand); }));
        EXPECT_TRUE(Eventually([&] { return !IsDrawn(textBand); }));
        EXPECT_TRUE(program.IsRunning());
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // Snips that could never be saved are not worth a run: it ends before any window opens.
    TEST_F(PallwickRunTest, OutputFolderThatCannotBeMadeEndsBeforeAnyWindow)
    {
        const std::string file = Scratch() + "/file";
        WriteFile(file, "");
        BackgroundChild& program = Start({"-o", file + "/snips", "-s", "true"});
        EXPECT_FALSE(ShowsAWindowBeforeTheEnd());
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 253);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to initialize systems", -3));
        EXPECT_NE(result.out.find("Error: Failed to create output directory: \"" + file + "/snips\"\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(FilesIn(Scratch()), std::vector<std::filesystem::path>{file});
    }

    // A snip whose image cannot be written (a read-only folder, a full one) is reported, leaves
    // nothing behind, and the run ends with its own code. The folder is a small file system of
    // the program's own, listed before it goes.
    TEST_F(PallwickRunTest, SnipThatCannotBeSavedLeavesNothingAndEndsWithFailedToSaveFile)
    {
        if (geteuid() != 0)
        {
            GTEST_SKIP() << "mounting a file system needs root";
        }
        // Noise does not compress: the snip's image is far larger than the full folder.
        const Bytes noise = NoiseBytes(std::size_t(s_screenWidth) * s_screenHeight * 4);
        const Multimedia::Bitmap picture = MakeBitmap(
            s_screenWidth, s_screenHeight, 32, [&](std::size_t index) { return index % 4 == 3 ? 0xFF : noise[index]; });
        const std::string file = Scratch() + "/picture.png";
        ASSERT_TRUE(picture.SaveAsPng(file));

        struct FolderCase
        {
            const char* name;
            const char* mountOptions;
        };
        for (const FolderCase& folderCase : {FolderCase{"read-only", "ro"}, FolderCase{"full", "size=16k"}})
        {
            SCOPED_TRACE(folderCase.name);
            const std::string folder = Scratch() + "/" + folderCase.name;
            const std::string listing = folder + ".list";
            std::filesystem::create_directories(folder);
            // The program goes with the wrapper when a timeout kills it.
            const std::vector<std::string> wrapper{
                "/usr/bin/unshare", "-m", "--fork", "--kill-child", "/bin/sh", "-c",
                "mount --make-rprivate / && mount -t tmpfs -o \"$0\" none \"$1\" || exit 99; folder=$1; "
                "listing=$2; shift 2; setpriv --pdeathsig KILL \"$@\"; code=$?; ls -A \"$folder\" > \"$listing\"; "
                "exit $code",
                folderCase.mountOptions, folder, listing};
            MovePointerTo(s_centreX, s_centreY);
            BackgroundChild& program = Start({"-f", file, "-s", "true", "-o", folder}, {}, wrapper);
            ASSERT_TRUE(WaitForOverlay().has_value());
            Drag(-300, -200, 200, 150);
            const ChildResult& result = program.Finish();
            EXPECT_EQ(result.exitCode, 250);
            EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to save file", -6));
            const std::string line = "Error: Failed to save image file: " + folder + "/";
            const std::size_t start = result.out.find(line);
            ASSERT_NE(start, std::string::npos) << result.out;
            EXPECT_EQ(result.out.substr(start + line.size() + 38, 5), ".png\n");
            EXPECT_EQ(ReadFile(listing), "");
        }
    }

    // One notch of the wheel is one step of the magnifier. The loaded capture is black but for
    // one white pixel three right and three below the pointer, which the magnifier shows as a
    // square of magnification x magnification pixels, dimmed to 0xBF.
    TEST_F(PallwickRunTest, OneWheelNotchIsOneMagnificationStep)
    {
        Multimedia::Bitmap picture = MakeBitmap(s_screenWidth, s_screenHeight, 32,
                                                [](std::size_t index) { return index % 4 == 3 ? 0xFF : 0x00; });
        std::fill_n(picture.GetData() + (std::size_t(s_centreY + 3) * s_screenWidth + s_centreX + 3) * 4, 3, 0xFF);
        const std::string file = Scratch() + "/dot.png";
        ASSERT_TRUE(picture.SaveAsPng(file));

        MovePointerTo(s_centreX, s_centreY);
        BackgroundChild& program = Start({"-f", file});
        ASSERT_TRUE(WaitForOverlay().has_value());
        // The magnifier (128 pixels on a 600-pixel display) stands 16 pixels right of and below
        // the pointer; its lower-right part holds the square, clear of its cross lines and texts.
        const Geometry magnified{s_centreX + 16 + 69, s_centreY + 16 + 69, 59, 59};
        const auto squareArea = [&] {
            const std::vector<std::uint32_t> pixels = ScreenPixels(magnified);
            return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t pixel) {
                const std::uint32_t green = (pixel >> 8) & 0xFF;
                return green >= 0x90 && green <= 0xE8;
            });
        };
        EXPECT_EQ(squareArea(), 4 * 4);
        struct NotchCase
        {
            unsigned button;
            long area;
        };
        for (const NotchCase& notch : {NotchCase{4, 8 * 8}, NotchCase{4, 16 * 16}, NotchCase{5, 8 * 8}})
        {
            SCOPED_TRACE(notch.button);
            Button(notch.button, true);
            Button(notch.button, false);
            EXPECT_TRUE(Eventually([&] { return squareArea() == notch.area; })) << squareArea();
        }
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // A display the capture cannot read (a monitor reaching beyond the screen, whose grab the
    // server refuses): nothing could ever be snipped, so the run ends at once.
    TEST_F(PallwickRunTest, CaptureThatFailsEndsTheRunAtOnce)
    {
        const ChildResult monitor = Server().RunClient(
            {"xrandr", "--setmonitor", "*BEYOND", "800/200x600/150+400+0", "screen"});
        ASSERT_EQ(monitor.exitCode, 0) << monitor.err;
        BackgroundChild& program = Start({});
        const ChildResult& result = program.Finish(20s);
        EXPECT_EQ(result.exitCode, 249);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to capture display", -7));
        EXPECT_NE(result.out.find("Error: Failed to get display capture.\n"), std::string::npos) << result.out;
        EXPECT_FALSE(HasWindows());
        EXPECT_TRUE(FilesIn(DefaultFolder("Screenshots")).empty());
    }

    // Under a compositing manager the desktop is drawn from the root's pixmap; the snip holds
    // the pixels the user sees there.
    TEST_F(PallwickRunTest, SnipUnderACompositingManagerHoldsTheScreensPixels)
    {
        PaintDesktop([](int x, int y) {
            return static_cast<std::uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x ^ y) & 0xFF));
        });
        StartCompositingManager();
        const Geometry area{100, 100, 200, 150};
        const std::vector<std::uint32_t> seen = ScreenPixels(area);

        MovePointerTo(s_centreX, s_centreY);
        const std::string folder = Scratch() + "/composited";
        BackgroundChild& program = Start({"-s", "true", "-o", folder});
        // The tool runs once the overlay shows the capture dimmed in place of the desktop.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (ScreenPixels(area) == seen && program.IsRunning() && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(ScreenPixels(area), seen);
        ASSERT_TRUE(WaitForOverlay().has_value());
        Drag(-300, -200, 200, 150);
        const ChildResult& result = program.Finish();
        EXPECT_EQ(LastJsonDocument(result.out), s_success);

        const std::vector<std::filesystem::path> images = FilesWithExtension(folder, ".png");
        ASSERT_EQ(images.size(), 1u);
        Multimedia::Bitmap snip;
        ASSERT_TRUE(snip.LoadFromFile(images[0]));
        ASSERT_EQ(snip.GetWidth(), area.width);
        ASSERT_EQ(snip.GetHeight(), area.height);
        std::vector<std::uint32_t> snipped;
        for (std::uint64_t index = 0; index < snip.GetSize(); index += 4)
        {
            const std::uint8_t* pixel = snip.GetData() + index;
            snipped.push_back(std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0]);
        }
        EXPECT_TRUE(snipped == seen);
    }

    // A capture loaded from a file takes the place of the screen: the snip is cut from its pixels.
    TEST_F(PallwickRunTest, SnipIsCutFromTheLoadedFile)
    {
        const Multimedia::Bitmap picture = MakeBitmap(
            s_screenWidth, s_screenHeight, 32, [](std::size_t index) { return index % 4 == 3 ? 0xFF : index * 7 / 3; });
        const std::string file = Scratch() + "/picture.png";
        ASSERT_TRUE(picture.SaveAsPng(file));

        BackgroundChild& program = Start({"-f", file, "-s", "true"});
        ASSERT_TRUE(WaitForOverlay().has_value());
        Drag(-300, -200, 200, 150);
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);

        const std::vector<std::filesystem::path> images = FilesWithExtension(DefaultFolder("Screenshots"), ".png");
        ASSERT_EQ(images.size(), 1u);
        Multimedia::Bitmap snip;
        ASSERT_TRUE(snip.LoadFromFile(images[0]));
        const Multimedia::Bitmap expected = picture.GetSubBitmap(100, 100, 200, 150);
        ASSERT_EQ(snip.GetSize(), expected.GetSize());
        EXPECT_EQ(std::memcmp(snip.GetData(), expected.GetData(), expected.GetSize()), 0);
    }

    TEST_F(PallwickRunTest, DelayHidesTheOverlayBeforeTheCapture)
    {
        // Shown, hidden for the delay, shown again.
        WatchTopLevelWindows();
        BackgroundChild& program = Start({"-d", "2000"});
        const std::vector<std::pair<int, ::Window>> changes = MapChanges(3);
        ASSERT_EQ(changes.size(), 3u);
        const ::Window overlay = changes.front().second;
        const std::vector<std::pair<int, ::Window>> expected{
            {MapNotify, overlay}, {UnmapNotify, overlay}, {MapNotify, overlay}};
        EXPECT_EQ(changes, expected);
        ASSERT_TRUE(WaitForOverlay().has_value());
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // Only the configuration text is loaded when both are given; either alone takes effect. The
    // configuration here asks for the System stream's Verbose lines, among them the last line of
    // the shutdown. Each case is a run of its own, so that the cases run side by side.
    struct ConfigCase
    {
        const char* name;
        // "VERBOSE" stands for the configuration text, "FILE" for a file that holds it.
        std::vector<std::string> arguments;
        bool verboseLines;
    };

    void PrintTo(const ConfigCase& configCase, std::ostream* stream)
    {
        *stream << configCase.name;
    }

    class PallwickConfigTest : public PallwickRunTest, public ::testing::WithParamInterface<ConfigCase>
    {
    };

    TEST_P(PallwickConfigTest, ConfigJsonWinsOverConfigFile)
    {
        const std::string verbose =
            R"({"settings": [{"name": "LogSystem", "configuration": {"streams": [{"name": "System", "severity": "Verbose"}]}}]})";
        const std::string file = Scratch() + "/verbose.json";
        WriteFile(file, verbose);
        std::vector<std::string> arguments = GetParam().arguments;
        std::replace(arguments.begin(), arguments.end(), std::string("VERBOSE"), verbose);
        std::replace(arguments.begin(), arguments.end(), std::string("FILE"), file);

        BackgroundChild& program = Start(arguments);
        ASSERT_TRUE(WaitForOverlay().has_value());
        TapEscape();
        const ChildResult& result = program.Finish();
        // The shutdown's own line may follow the document.
        EXPECT_NE(result.out.find(s_success), std::string::npos);
        EXPECT_EQ(result.out.find("Successful shutdown. See you soon!") != std::string::npos, GetParam().verboseLines)
            << result.out;
    }

    INSTANTIATE_TEST_SUITE_P(, PallwickConfigTest,
                             ::testing::Values(ConfigCase{"None", {}, false},
                                               ConfigCase{"Text", {"-cj", "VERBOSE"}, true},
                                               ConfigCase{"File", {"-c", "FILE"}, true},
                                               ConfigCase{"TextBeforeFile", {"-cj", R"({"settings": []})", "-c", "FILE"}, false},
                                               ConfigCase{"FileBeforeText", {"-c", "FILE", "-cj", R"({"settings": []})"}, false}),
                             [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

    TEST_F(PallwickRunTest, LostDisplayEndsTheProcessAtOnceWithoutADocument)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        KillServer();
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.signal, std::nullopt);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "Lost display ... shutting down.\n");
        EXPECT_EQ(LastJsonDocument(result.out), "");
    }

    TEST_F(PallwickRunTest, UnloadableFileEndsBeforeAnyWindow)
    {
        const std::string notAnImage = Scratch() + "/broken.png";
        WriteFile(notAnImage, "not an image");
        // Opening a FIFO would wait for a writer that never comes.
        const Fifo fifo(Scratch() + "/pipe.png");
        for (const std::string& file : {Scratch() + "/missing.png", notAnImage, fifo.GetPath()})
        {
            SCOPED_TRACE(file);
            BackgroundChild& program = Start({"-f", file});
            const ChildResult& result = program.Finish();
            EXPECT_EQ(result.exitCode, 254);
            // No logger exists yet: the document is all there is.
            EXPECT_EQ(result.out, ResultDocument("Failed to load file", -2));
            EXPECT_FALSE(std::filesystem::exists(DefaultFolder("Screenshots")));
        }
    }

    // The image claims 16383 x 65535 pixels, 4 GiB as a bitmap, from a file of a few hundred
    // kilobytes. It is refused before anything is allocated for it, whatever address space is left.
    TEST_F(PallwickRunTest, ImageAboveThePixelLimitEndsBeforeAnyWindow)
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the address sanitizer reserves far more address space than the limit leaves";
#endif
        const std::string file = Scratch() + "/huge.png";
        WriteBlackPngTestFile(file, 16383, 65535);
        BackgroundChild& program = Start({"-f", file}, {}, {"/usr/bin/prlimit", "--as=6442450944", "--"});
        const ChildResult& result = program.Finish(60s);
        EXPECT_EQ(result.exitCode, 254);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, ResultDocument("Failed to load file", -2));
    }

    // A configuration file that is a FIFO is not opened (that would wait for a writer): the run
    // goes on with the defaults, as with a missing file.
    TEST_F(PallwickRunTest, ConfigurationFileThatIsAFifoIsNotLoaded)
    {
        const Fifo fifo(Scratch() + "/config.json");
        BackgroundChild& program = Start({"-c", fifo.GetPath()});
        ASSERT_TRUE(WaitForOverlay().has_value());
        TapEscape();
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LastJsonDocument(result.out), s_success);
    }

    // HOME is a file: the logger cannot make its folder, so no display cache is created.

    // A file where the user folder belongs: the logger cannot make its folder, so no display
    // cache is created.
    TEST_F(PallwickRunTest, SystemsThatCannotStartEndTheRun)
    {
        const std::string home = Scratch() + "/home";
        std::filesystem::create_directories(home);
        WriteFile(home + "/.orvia", "");
        BackgroundChild& program = Start({}, {{"HOME", home}});
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 253);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to initialize systems", -3));
    }

    class PallwickWithoutRandrTest : public PallwickRunTest
    {
    protected:
        PallwickWithoutRandrTest() { m_serverArguments = {"-extension", "RANDR"}; }
    };

    // Without RandR the whole screen is the one display: the overlay covers it and a snip is
    // taken as on any other server.
    TEST_F(PallwickWithoutRandrTest, OverlayCoversTheWholeScreen)
    {
        const DisplayPointer connection = OpenDisplay(Server().GetDisplayName());
        int eventBase = 0;
        int errorBase = 0;
        ASSERT_EQ(XRRQueryExtension(connection.get(), &eventBase, &errorBase), False);

        BackgroundChild& program = Start({"-s", "true"});
        const std::optional<Geometry> overlay = WaitForOverlay();
        ASSERT_TRUE(overlay.has_value());
        EXPECT_EQ(*overlay, (Geometry{0, -1, s_screenWidth, s_screenHeight + 1}));
        Drag(-300, -200, 200, 150);
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LastJsonDocument(result.out), s_success);
        const std::vector<std::filesystem::path> images = FilesWithExtension(DefaultFolder("Screenshots"), ".png");
        ASSERT_EQ(images.size(), 1u);
        Multimedia::Bitmap snip;
        ASSERT_TRUE(snip.LoadFromFile(images[0]));
        EXPECT_EQ(snip.GetWidth(), 200);
        EXPECT_EQ(snip.GetHeight(), 150);
    }

    class PallwickWithoutCompositeTest : public PallwickRunTest
    {
    protected:
        PallwickWithoutCompositeTest() { m_serverArguments = {"-extension", "Composite"}; }
    };

    // Without 32-bit visuals the overlay cannot be made.
    TEST_F(PallwickWithoutCompositeTest, MissingWindowEndsTheRun)
    {
        BackgroundChild& program = Start({});
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 252);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to create window", -4));
        EXPECT_NE(result.out.find("Failed to create snipping window."), std::string::npos);
    }

    class PallwickWithoutGlxTest : public PallwickRunTest
    {
    protected:
        PallwickWithoutGlxTest() { m_serverArguments = {"-extension", "GLX"}; }
    };

    TEST_F(PallwickWithoutGlxTest, RendererThatCannotStartEndsTheRun)
    {
        BackgroundChild& program = Start({});
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 251);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to initialize renderer", -5));
        EXPECT_NE(result.out.find("Failed to initialize renderer."), std::string::npos);
        EXPECT_FALSE(HasWindows());
    }

    // The screen below the overlay is black, and so is its dimmed capture; the guide lines cross
    // at the pointer, in the middle, with the magnifier beside it. The area looked at lies apart.
    constexpr unsigned long s_red = 0xFF0000;
    const Geometry s_blackArea{100, 100, 60, 40};

    // Nothing changed, so nothing is presented: a paint of another client on the overlay stays
    // over many frames, until a moving pointer makes the program draw the overlay again.
    TEST_F(PallwickRunTest, UntouchedOverlayIsDrawnAgainOnlyWhenThePointerMoves)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        ASSERT_TRUE(IsAll(s_blackArea, 0));
        // Where the vertical guide line goes once the pointer moved 20 pixels right.
        const Geometry newGuideColumn{s_centreX + 15, 20, 11, 40};
        ASSERT_FALSE(IsDrawn(newGuideColumn));

        PaintOnOverlay(s_blackArea, s_red);
        ASSERT_TRUE(IsAll(s_blackArea, s_red));
        WaitForFrames(20);
        EXPECT_TRUE(IsAll(s_blackArea, s_red));

        MoveBy(20, 0);
        EXPECT_TRUE(Eventually([&] { return IsAll(s_blackArea, 0); }));
        // The vertical guide line followed the pointer.
        EXPECT_TRUE(IsDrawn(newGuideColumn));
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // A window over the overlay goes away: the part it uncovered shows what it showed before.
    // The server keeps a 32-bit window's pixels off screen, so only an Expose that a client asks
    // for with XClearArea shows whether the program answers one: it must draw the overlay again.
    TEST_F(PallwickRunTest, UncoveredOverlayIsDrawnAgain)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        const Geometry area{50, 50, 300, 200};
        const std::vector<unsigned long> before = Pixels(area);
        ASSERT_FALSE(before.empty());

        Display* display = User();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = s_red;
        const ::Window cover = XCreateWindow(display, DefaultRootWindow(display), area.x, area.y,
                                             static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 0,
                                             CopyFromParent, InputOutput, CopyFromParent,
                                             CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        ASSERT_TRUE(Eventually([&] { return IsAll(area, s_red); }));
        XDestroyWindow(display, cover);
        XSync(display, False);
        EXPECT_TRUE(Eventually([&] { return Pixels(area) == before; }));

        PaintOnOverlay(s_blackArea, s_red);
        ASSERT_TRUE(IsAll(s_blackArea, s_red));
        // The overlay has no background, so the clear itself leaves the paint.
        XClearArea(display, OverlayWindow(), s_blackArea.x, s_blackArea.y + 1, static_cast<unsigned>(s_blackArea.width),
                   static_cast<unsigned>(s_blackArea.height), True);
        XSync(display, False);
        EXPECT_TRUE(Eventually([&] { return IsAll(s_blackArea, 0); }));
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // A change of the display's mode, as RandR tells it, draws the overlay again.
    TEST_F(PallwickRunTest, DisplayChangeDrawsTheOverlayAgain)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        PaintOnOverlay(s_blackArea, s_red);
        ASSERT_TRUE(IsAll(s_blackArea, s_red));

        // The same size at 60 Hz: a CRTC change with nothing uncovered.
        ASSERT_EQ(Server().RunClient({"xrandr", "--newmode", "800x600_60", "40.00", "800", "840", "968", "1056", "600",
                                      "601", "605", "628", "+hsync", "+vsync"})
                      .exitCode,
                  0);
        ASSERT_EQ(Server().RunClient({"xrandr", "--addmode", "screen", "800x600_60"}).exitCode, 0);
        ASSERT_EQ(Server().RunClient({"xrandr", "--output", "screen", "--mode", "800x600_60"}).exitCode, 0);
        EXPECT_TRUE(Eventually([&] { return IsAll(s_blackArea, 0); }));
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }
}
