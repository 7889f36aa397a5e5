#pragma once

#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Support/XServer.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The real Pallwick under Xvfb, driven like a user through XTest: the fixture of the end-to-end
// tests.
namespace Orvia::Tests
{
    inline const std::string s_pallwick = ORVIA_BIN_DIR "/Pallwick";

    // The screen of every test: small, so that software rendering keeps up with the frames.
    inline constexpr int s_screenWidth = 800;
    inline constexpr int s_screenHeight = 600;

    struct Geometry
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;

        friend bool operator==(const Geometry&, const Geometry&) = default;
    };

    inline std::ostream& operator<<(std::ostream& stream, const Geometry& geometry)
    {
        return stream << geometry.width << "x" << geometry.height << "+" << geometry.x << "+" << geometry.y;
    }

    inline rapidjson::Document ParseJson(const std::string& text)
    {
        rapidjson::Document document;
        document.Parse(text.c_str());
        return document;
    }

    inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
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

    inline std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder,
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
        std::vector<std::pair<int, ::Window>> MapChanges(std::size_t count,
                                                         std::chrono::milliseconds timeout = std::chrono::seconds(20))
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
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
            options.timeout = std::chrono::seconds(15);
            m_program = std::make_unique<BackgroundChild>(command, options);
            return *m_program;
        }

        // Waits until the overlay is on the screen with the snipping tool drawn on it: the
        // capture of the black screen stays black, the guide lines and the magnifier do not.
        // Without a window manager the program's windows are the only ones below the root.
        std::optional<Geometry> WaitForOverlay(std::chrono::milliseconds timeout = std::chrono::seconds(20))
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
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return std::nullopt;
        }

        // Polls the condition for a few seconds.
        template <typename Condition>
        static bool Eventually(Condition condition)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!condition())
            {
                if (std::chrono::steady_clock::now() > end)
                {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return true;
        }

        // Whether a window of the program appears before it ends by itself.
        bool ShowsAWindowBeforeTheEnd()
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            bool shown = false;
            while (m_program->IsRunning() && std::chrono::steady_clock::now() < end)
            {
                shown = shown || HasWindows();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

    inline const std::string s_success = ResultDocument("Success", 0);

    // Xvfb puts the pointer in the middle of the screen; the tests' drags start from there.
    inline constexpr int s_centreX = s_screenWidth / 2;
    inline constexpr int s_centreY = s_screenHeight / 2;
}
