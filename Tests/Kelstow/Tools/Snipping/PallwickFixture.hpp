#pragma once

#include "Support/BuildTree.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/ProgramAlias.hpp"
#include "Support/TempFolder.hpp"
#include "Support/XServer.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The real snipping program, started as a user starts it, on a test's own server.
namespace Orvia::Tests
{
    using namespace std::chrono_literals;

    inline const std::string s_pallwick = Orvia::Tests::BinDirectory() + "/Pallwick";

    // The screen of most tests: small, so that software rendering keeps up with the frames.
    inline constexpr int s_screenWidth = 800;
    inline constexpr int s_screenHeight = 600;
    inline const std::string s_screen = std::to_string(s_screenWidth) + "x" + std::to_string(s_screenHeight) + "x24";

    // A server on which the program can draw: OpenGL for its clients and the screen given.
    inline XServerOptions PallwickServer(const std::string& screen = s_screen,
                                         const std::vector<std::string>& arguments = {})
    {
        XServerOptions options;
        options.openGl = true;
        options.screen = screen;
        options.extraArguments = arguments;
        return options;
    }

    // What the program printed, as a document.
    inline rapidjson::Document ParseJson(const std::string& text)
    {
        rapidjson::Document document;
        document.Parse(text.c_str());
        return document;
    }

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

    // A top-level window and where it stands on the screen.
    struct TopLevelWindow
    {
        ::Window window = 0;
        Geometry geometry;
    };

    // The program under a name of its own with a fresh HOME, on this test's own server; this
    // test's connection finds its overlay, reads the screen and types like a user through XTest.
    class PallwickFixture : public XServerUserTest
    {
    protected:
        explicit PallwickFixture(XServerOptions server = PallwickServer()) : m_serverOptions(std::move(server)) {}

        XServerOptions GetServerOptions() const override { return m_serverOptions; }

        void TearDown() override
        {
            m_program.reset();
            XServerUserTest::TearDown();
        }

        // `wrapper` goes before the program: a command that runs the rest of the line.
        BackgroundChild& Start(const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment = {},
                               const std::vector<std::string>& wrapper = {})
        {
            ChildOptions options;
            options.launcher = wrapper;
            options.environment.insert(environment.begin(), environment.end());
            options.timeout = 15s;
            return StartWithOptions(arguments, std::move(options));
        }

        // HOME is the test's own unless the options set or remove it.
        BackgroundChild& StartWithOptions(const std::vector<std::string>& arguments, ChildOptions options)
        {
            std::vector<std::string> command{m_alias.GetPath()};
            command.insert(command.end(), arguments.begin(), arguments.end());
            options.environment.try_emplace("HOME", m_home.GetPath());
            m_program = std::make_unique<BackgroundChild>(command, options);
            return *m_program;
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

        // Polls the condition while the program runs, for at most `timeout`.
        template <typename Condition>
        bool WaitWhileRunning(Condition condition, std::chrono::milliseconds timeout = 20s,
                              std::chrono::milliseconds interval = 20ms)
        {
            const auto end = std::chrono::steady_clock::now() + timeout;
            while (!condition())
            {
                if (std::chrono::steady_clock::now() > end || !m_program->IsRunning())
                {
                    return false;
                }
                std::this_thread::sleep_for(interval);
            }
            return true;
        }

        // The first top-level window that can be drawn in, mapped or unmapped as asked. Without
        // a window manager the program's windows are the only ones below the root.
        std::optional<TopLevelWindow> FindOverlay(bool viewable)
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
            std::optional<TopLevelWindow> found;
            for (unsigned index = 0; index < count && !found; ++index)
            {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[index], &attributes) != 0 &&
                    attributes.c_class == InputOutput && (attributes.map_state == IsViewable) == viewable)
                {
                    found = TopLevelWindow{children[index],
                                           Geometry{attributes.x, attributes.y, attributes.width, attributes.height}};
                }
            }
            if (children != nullptr)
            {
                XFree(children);
            }
            return found;
        }

        // The screen's pixels within the rectangle, 0xRRGGBB, rows top down; empty when the
        // rectangle cannot be read.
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

        // Whether the screen within the rectangle holds anything but black.
        bool IsDrawn(const Geometry& area)
        {
            Display* display = m_user.get();
            const int left = std::max(area.x, 0);
            const int top = std::max(area.y, 0);
            const int width = std::min(area.x + area.width, DisplayWidth(display, DefaultScreen(display))) - left;
            const int height = std::min(area.y + area.height, DisplayHeight(display, DefaultScreen(display))) - top;
            if (width <= 0 || height <= 0)
            {
                return false;
            }
            const std::vector<std::uint32_t> pixels = ScreenPixels(Geometry{left, top, width, height});
            return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t pixel) { return pixel != 0; });
        }

        // Waits until the overlay is on the screen with the snipping tool drawn on it: the
        // capture of the black screen stays black, the guide lines and the magnifier do not.
        std::optional<TopLevelWindow> WaitForDrawnOverlay(std::chrono::milliseconds timeout = 20s)
        {
            std::optional<TopLevelWindow> overlay;
            const bool drawn = WaitWhileRunning(
                [&] {
                    overlay = FindOverlay(true);
                    return overlay && IsDrawn(overlay->geometry);
                },
                timeout, 50ms);
            return drawn ? overlay : std::nullopt;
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

        // Escape, pressed and released, until the program ends: the overlay takes keys once its
        // frame loop runs, which the first drawn frame does not prove to the microsecond.
        bool EndWithEscape(int attempts = 10)
        {
            for (int attempt = 0; attempt < attempts; ++attempt)
            {
                TapEscape();
                if (m_program->Wait(1s).has_value())
                {
                    return true;
                }
            }
            return false;
        }

        // A relative motion, which reaches the program as raw motion too.
        void Move(int dx, int dy)
        {
            XTestFakeRelativeMotionEvent(m_user.get(), dx, dy, CurrentTime);
            Send();
        }

        // Where the pointer is on the screen.
        std::pair<int, int> Pointer()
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
            return {x, y};
        }

        // From now on the server tells this test's connection, in order, of every top-level
        // window created, mapped or unmapped.
        void WatchTopLevelWindows()
        {
            XSelectInput(m_user.get(), DefaultRootWindow(m_user.get()), SubstructureNotifyMask);
            XSync(m_user.get(), False);
        }

        const std::string& Scratch() const { return m_scratch.GetPath(); }
        Display* User() const { return m_user.get(); }
        const std::string& Home() const { return m_home.GetPath(); }

        // The program started last.
        BackgroundChild& Program() { return *m_program; }

    private:
        void Send() { XSync(m_user.get(), False); }

        XServerOptions m_serverOptions;
        ProgramAlias m_alias{s_pallwick};
        TempFolder m_home;
        TempFolder m_scratch;
        std::unique_ptr<BackgroundChild> m_program;
    };
}
