#pragma once

#include "Graphics/OpenGl/GLContext.hpp"
#include "Support/BuildTree.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/Colour.hpp"
#include "Support/TempFolder.hpp"
#include "System/Desktop/WindowFixture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// The fixtures that draw with OpenGL: the overlay window (GLWindowTest) and a context on it
// (GLContextTest); in Graphics/Renderer/RendererFixture.hpp the context with the "Shared" block
// (DrawTest), one renderer drawing on it (RendererDrawTest), and the renderer hub on the
// window (RendererHubTest).
namespace Orvia::Tests
{
    // The overlay window, shown on a private X server, for drawing with OpenGL and reading back
    // what reached the window. The application folder is the test's working folder, empty
    // until a test installs the build's shaders and font into it or writes files of its own.
    class GLWindowTest : public WindowTest
    {
    protected:
        static constexpr int s_width = static_cast<int>(s_size.width);
        static constexpr int s_height = static_cast<int>(s_size.height);

        void StartWindow(const XServerOptions& options = {})
        {
            Start(WithOpenGl(options));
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

        std::filesystem::path ShaderPath(const std::string& name) const { return ResourcePath("Shaders", name); }
        std::filesystem::path TexturePath(const std::string& name) const { return ResourcePath("Textures", name); }

        void WriteShader(const std::string& name, const std::string& source) const
        {
            std::filesystem::create_directories(ShaderPath(name).parent_path());
            WriteFile(ShaderPath(name).string(), source);
        }

        // The build's shader files, copied into the working folder's "Shaders".
        void InstallShaders() const { Install("Shaders"); }
        // The build's font, copied into the working folder's "Textures".
        void InstallFont() const { Install("Textures"); }

        unsigned long NativeWindow() const { return m_window->GetNativeHandle(); }

        // The window's pixel at (x, y), y down from the window's top, once the server has
        // everything the application sent.
        Rgba WindowPixel(int x, int y)
        {
            Sync();
            XImage* image = XGetImage(User(), XWindow(*m_window), x, y, 1, 1, AllPlanes, ZPixmap);
            if (image == nullptr)
            {
                ADD_FAILURE() << "XGetImage failed";
                return {};
            }
            // The window's 32-bit visual holds 0xAARRGGBB.
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            return {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                    static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 24)};
        }

        std::unique_ptr<System::Desktop::Window> m_window;

    private:
        std::filesystem::path ResourcePath(const std::string& folder, const std::string& name) const
        {
            return std::filesystem::path(m_workingFolder.GetPath()) / folder / name;
        }

        void Install(const std::string& folder) const
        {
            std::filesystem::copy(std::filesystem::path(Orvia::Tests::BinDirectory()) / folder,
                                  std::filesystem::path(m_workingFolder.GetPath()) / folder,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        }
    };

    // An OpenGL context made on the overlay window, released with the test.
    class GLContextTest : public GLWindowTest
    {
    protected:
        void TearDown() override
        {
            if (m_contextStarted)
            {
                m_context.Destroy(NativeWindow());
            }
            GLWindowTest::TearDown();
        }

        // Starts the server and the window, and initialises the context on it.
        void StartContext(const XServerOptions& options = {})
        {
            StartWindow(options);
            ASSERT_TRUE(m_context.Initialize(NativeWindow(), "Overlay"));
            m_contextStarted = true;
        }

        Graphics::OpenGl::GLContext m_context;
        // Cleared by a test that releases the context itself.
        bool m_contextStarted = false;
    };
}
