#pragma once

#include "Support/TempFolder.hpp"
#include "System/Desktop/WindowFixture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Orvia::Tests
{
    // One pixel as the window holds it: 0xAARRGGBB.
    using Pixel = std::uint32_t;

    // The overlay window, shown on a private X server, for drawing with OpenGL and reading back
    // what reached the window. The application folder is the test's working folder unless a
    // test points it elsewhere.
    class GLWindowTest : public WindowTest
    {
    protected:
        void StartWindow(const XServerOptions& options = {})
        {
            Start(options);
            m_window = CreateWindow();
            m_window->Show();
            XSync(m_handle, False);
            SetApplicationFolder(m_workingFolder.GetPath());
        }

        void TearDown() override
        {
            m_window.reset();
            WindowTest::TearDown();
        }

        void SetApplicationFolder(const std::string& folder)
        {
            m_application.m_configCache.m_applicationDirectory = folder;
        }

        std::filesystem::path ShaderPath(const std::string& name) const
        {
            return std::filesystem::path(m_workingFolder.GetPath()) / "Shaders" / name;
        }

        void WriteShader(const std::string& name, const std::string& source) const
        {
            std::filesystem::create_directories(ShaderPath(name).parent_path());
            WriteFile(ShaderPath(name).string(), source);
        }

        unsigned long NativeWindow() const { return m_window->GetNativeHandle(); }

        // The window's pixel at (x, y), y down from the window's top, once the server has
        // everything the application sent.
        Pixel WindowPixel(int x, int y)
        {
            Sync();
            XImage* image = XGetImage(User(), XWindow(*m_window), x, y, 1, 1, AllPlanes, ZPixmap);
            if (image == nullptr)
            {
                ADD_FAILURE() << "XGetImage failed";
                return 0;
            }
            const Pixel pixel = static_cast<Pixel>(XGetPixel(image, 0, 0));
            XDestroyImage(image);
            return pixel;
        }

        std::unique_ptr<System::Desktop::Window> m_window;
    };

    // Collects what the logger writes to standard output while it lives.
    class StandardOutputCapture
    {
    public:
        StandardOutputCapture() { ::testing::internal::CaptureStdout(); }
        ~StandardOutputCapture()
        {
            if (!m_taken)
            {
                ::testing::internal::GetCapturedStdout();
            }
        }
        StandardOutputCapture(const StandardOutputCapture&) = delete;
        StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

        std::string Take()
        {
            m_taken = true;
            return ::testing::internal::GetCapturedStdout();
        }

    private:
        bool m_taken = false;
    };
}
