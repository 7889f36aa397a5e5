#pragma once

#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Kelstow/Tools/Snipping/PallwickFixture.hpp"
#include "Multimedia/Bitmap.hpp"
#include "Multimedia/PngTestFile.hpp"
#include "Support/ChildProcess.hpp"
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
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// The real snipping program on a test's own server, driven like a user through XTest.
namespace Orvia::Tests
{
    using namespace std::chrono_literals;

    // A desktop whose neighbouring pixels differ in every direction, so that a snip shifted or
    // cut by one pixel does not match.
    inline std::uint32_t DistinctPixel(int x, int y)
    {
        return static_cast<std::uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x ^ y) & 0xFF));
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

    // An image's pixels as 0xRRGGBB, rows top down.
    inline std::vector<std::uint32_t> BitmapPixels(const Multimedia::Bitmap& bitmap)
    {
        std::vector<std::uint32_t> pixels;
        pixels.reserve(bitmap.GetSize() / bitmap.GetBytesPerPixel());
        for (std::uint64_t index = 0; index < bitmap.GetSize(); index += bitmap.GetBytesPerPixel())
        {
            const std::uint8_t* pixel = bitmap.GetData() + index;
            pixels.push_back(std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0]);
        }
        return pixels;
    }

    // The run saved one image in the folder, and it holds what the screen showed in the area.
    inline void ExpectOneSnipOf(const std::filesystem::path& folder, const Geometry& area,
                                const std::vector<std::uint32_t>& seen)
    {
        const std::vector<std::filesystem::path> images = FilesWithExtension(folder, ".png");
        ASSERT_EQ(images.size(), 1u);
        Multimedia::Bitmap snip;
        ASSERT_TRUE(snip.LoadFromFile(images[0]));
        ASSERT_EQ(snip.GetWidth(), area.width);
        ASSERT_EQ(snip.GetHeight(), area.height);
        EXPECT_TRUE(BitmapPixels(snip) == seen);
    }

    // The run left one snip in the folder and nothing else: an image of `extension`, `width` x
    // `height`, and the JSON file of the same name, which names it and is parsed into `document`.
    inline void ExpectOneSnipPair(const std::filesystem::path& folder, const std::string& extension, int width,
                                  int height, rapidjson::Document& document)
    {
        const std::vector<std::filesystem::path> images = FilesWithExtension(folder, extension);
        const std::vector<std::filesystem::path> documents = FilesWithExtension(folder, ".json");
        ASSERT_EQ(images.size(), 1u);
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_EQ(FilesIn(folder).size(), 2u);
        EXPECT_EQ(images[0].stem(), documents[0].stem());

        Multimedia::Bitmap snip;
        ASSERT_TRUE(snip.LoadFromFile(images[0]));
        EXPECT_EQ(snip.GetWidth(), width);
        EXPECT_EQ(snip.GetHeight(), height);
        document = ParseJson(ReadFile(documents[0]));
        ASSERT_FALSE(document.HasParseError());
        EXPECT_EQ(std::string(document["id"].GetString()), documents[0].stem().string());
    }

    // The real program on this test's own server, driven like a user through XTest, with a
    // desktop and a compositing manager to put under it.
    class PallwickRunTest : public PallwickFixture
    {
    protected:
        using PallwickFixture::PallwickFixture;

        void TearDown() override
        {
            m_compositor.reset();
            PallwickFixture::TearDown();
        }

        // The next `count` top-level windows mapped (MapNotify) or unmapped (UnmapNotify), or
        // fewer when the program ends or the time runs out first.
        std::vector<std::pair<int, ::Window>> MapChanges(std::size_t count, std::chrono::milliseconds timeout = 20s)
        {
            std::vector<std::pair<int, ::Window>> changes;
            const auto end = std::chrono::steady_clock::now() + timeout;
            while (changes.size() < count && std::chrono::steady_clock::now() < end && Program().IsRunning())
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

        // Waits until the overlay is drawn and shows the guide lines where the pointer is.
        std::optional<Geometry> WaitForOverlay(std::chrono::milliseconds timeout = 20s)
        {
            const std::optional<TopLevelWindow> overlay = WaitForDrawnOverlay(timeout);
            if (!overlay)
            {
                return std::nullopt;
            }
            m_overlay = overlay->geometry;
            if (!WaitForGuidesAtPointer())
            {
                return std::nullopt;
            }
            return m_overlay;
        }

        // Whether a window of the program appears before it ends by itself.
        bool ShowsAWindowBeforeTheEnd()
        {
            const auto end = std::chrono::steady_clock::now() + 15s;
            bool shown = false;
            while (Program().IsRunning() && std::chrono::steady_clock::now() < end)
            {
                shown = shown || HasWindows();
                std::this_thread::sleep_for(5ms);
            }
            return shown || HasWindows();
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

        bool IsAll(const Geometry& area, unsigned long colour)
        {
            const std::vector<std::uint32_t> pixels = ScreenPixels(area);
            return !pixels.empty() &&
                   std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t pixel) { return pixel == colour; });
        }

        // The overlay window itself: the only mapped top-level window without a window manager.
        ::Window OverlayWindow()
        {
            const std::optional<TopLevelWindow> overlay = FindOverlay(true);
            return overlay ? overlay->window : 0;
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
                std::ifstream status("/proc/" + std::to_string(Program().GetPid()) + "/status");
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
            // On the monitor's last column the vertical guide lies beyond it: the row shows alone.
            const bool columnShown = x + 1 > right || IsAll(Geometry{x + 1, farRow, 1, 1}, 0xFFFFFF);
            return columnShown && IsAll(Geometry{farColumn, y, 1, 1}, 0xFFFFFF);
        }

        // Waits until the program has handled everything sent so far: the guide lines show
        // where the pointer now is. Events reach it in order, so a sign of the last one is a
        // sign of all of them.
        bool WaitForGuidesAtPointer()
        {
            const auto [x, y] = Pointer();
            return Eventually([&, x = x, y = y] { return GuidesShownAt(x, y); });
        }

        // A relative motion, which reaches the program as raw motion too. It returns once the
        // guide lines followed the pointer.
        void MoveBy(int dx, int dy)
        {
            Move(dx, dy);
            EXPECT_TRUE(WaitForGuidesAtPointer()) << "the guide lines did not follow a move by " << dx << ", " << dy;
        }

        void Button(unsigned button, bool press)
        {
            XTestFakeButtonEvent(m_user.get(), button, press ? True : False, CurrentTime);
            XSync(m_user.get(), False);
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
            return Home() + "/.orvia/.temp/" + name;
        }

        // Ends the X server under the running program; this test's own connection goes first.
        void KillServer()
        {
            m_user.reset();
            m_server.reset();
        }

    private:
        std::unique_ptr<BackgroundChild> m_compositor;
        // Where the overlay was found last.
        Geometry m_overlay;
    };

    inline const std::string s_success = ResultDocument("Success", 0);
}
