#pragma once

#include "Support/FrameworkTest.hpp"
#include "Support/TestLogger.hpp"
#include "Support/XServer.hpp"
#include "System/Desktop/Window.hpp"
#include "System/Log/StreamID.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Orvia::Tests
{
    // A private X server, the application's connection to it (the one every window uses), and
    // a second connection standing for the user and the other clients: it sends XTest input,
    // owns other windows and asks the server what it sees. The application's logger writes
    // every stream to standard output.
    class WindowTest : public FrameworkTest
    {
    protected:
        static constexpr System::Math::Coordinate2 s_position{100, 50};
        static constexpr System::Math::Size2 s_size{400, 300};

        void Start(const XServerOptions& options = {})
        {
            m_server = std::make_unique<XServer>(options);
            m_server->UseAsDefault();
            m_connection = OpenDisplay(m_server->GetDisplayName());
            m_handle = m_connection.get();
            m_application.m_display = &m_handle;
            m_user = OpenDisplay(m_server->GetDisplayName());
            AttachLogger(m_application).m_streamMask = static_cast<std::uint32_t>(System::Log::StreamID::All);
        }

        void TearDown() override
        {
            m_application.m_display = nullptr;
            m_user.reset();
            m_connection.reset();
            m_server.reset();
        }

        // A window at s_position of s_size, created; the server has its event selections.
        std::unique_ptr<System::Desktop::Window> CreateWindow()
        {
            auto window = std::make_unique<System::Desktop::Window>(
                nullptr, "Overlay", s_position, s_size, System::Desktop::Window::Style{3});
            EXPECT_TRUE(window->Create());
            XSync(m_handle, False);
            return window;
        }

        // Waits until the server has run everything both connections sent, and the
        // application's connection has read the events that came of it.
        void Sync()
        {
            XSync(m_user.get(), False);
            XSync(m_handle, False);
        }

        static ::Window XWindow(const System::Desktop::Window& window)
        {
            return static_cast<::Window>(window.GetNative()->window);
        }

        ::Display* User() { return m_user.get(); }
        ::Window Root() { return DefaultRootWindow(m_user.get()); }

        std::unique_ptr<XServer> m_server;
        DisplayPointer m_connection;
        ::Display* m_handle = nullptr;
        DisplayPointer m_user;
    };

    // The report of a failed assertion on standard error, as a death-test pattern.
    inline std::string AssertionPattern(const std::string& condition, const std::string& message)
    {
        return LiteralPattern("Assertion: " + condition + "\n\tMessage: " + message);
    }
}
