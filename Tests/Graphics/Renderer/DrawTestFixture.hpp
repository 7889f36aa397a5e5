#pragma once

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/OpenGl/GLWindowFixture.hpp"

#include <GL/glx.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace Orvia::Tests
{
    // A colour read back from the frame buffer, 8 bits a channel.
    struct Rgba
    {
        std::uint8_t r = 0;
        std::uint8_t g = 0;
        std::uint8_t b = 0;
        std::uint8_t a = 0;

        bool operator==(const Rgba&) const = default;
    };

    inline std::ostream& operator<<(std::ostream& out, const Rgba& colour)
    {
        return out << "rgba(" << int(colour.r) << ", " << int(colour.g) << ", " << int(colour.b) << ", "
                   << int(colour.a) << ")";
    }

    // A renderer on the overlay window's GL context, with the shared uniform block set up as
    // the renderer hub does it: an orthographic projection of the window, origin at the
    // bottom-left corner, one unit per pixel. The application folder is the test's working
    // folder, with the built shaders copied into it.
    class DrawTest : public GLWindowTest
    {
    protected:
        static constexpr int s_width = s_size.width;
        static constexpr int s_height = s_size.height;

        void TearDown() override
        {
            if (m_context.m_isValid)
            {
                m_context.glDeleteBuffers(1, &m_sharedBuffer);
                m_context.Destroy(NativeWindow());
            }
            GLWindowTest::TearDown();
        }

        // The window, the context and the shaders; the renderer's programs are bound to the
        // shared block by `BindShared`.
        void StartContext()
        {
            StartWindow();
            std::filesystem::copy(std::filesystem::path(ORVIA_BIN_DIR) / "Shaders",
                                  std::filesystem::path(m_workingFolder.GetPath()) / "Shaders");
            ASSERT_TRUE(m_context.Initialize(NativeWindow(), "Overlay"));

            const float w = static_cast<float>(s_width);
            const float h = static_cast<float>(s_height);
            const std::array<float, 34> shared = {
                2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, -0.1f, 0, -1, -1, 0, 1,  // projection
                1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,               // view
                w, h,                                                         // viewport
            };
            m_context.glGenBuffers(1, &m_sharedBuffer);
            m_context.glBindBuffer(GL_UNIFORM_BUFFER, m_sharedBuffer);
            m_context.glBufferData(GL_UNIFORM_BUFFER, sizeof(shared), shared.data(), GL_STATIC_DRAW);
            m_context.glBindBuffer(GL_UNIFORM_BUFFER, 0);
            m_context.glBindBufferRange(GL_UNIFORM_BUFFER, 1, m_sharedBuffer, 0, sizeof(shared));
            glViewport(0, 0, s_width, s_height);
        }

        void BindShared(GLuint program)
        {
            ASSERT_NE(program, 0u);
            m_context.glUniformBlockBinding(program, m_context.glGetUniformBlockIndex(program, "Shared"), 1);
        }

        void ClearFrame()
        {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }

        // The drawn pixel at (x, y), y up from the bottom, as the renderers count.
        Rgba ReadPixel(int x, int y)
        {
            Rgba colour;
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &colour);
            return colour;
        }

        // An entry point the renderers do not load, for looking at GL state.
        template <typename Function>
        static Function Load(const char* name)
        {
            return reinterpret_cast<Function>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
        }

        std::filesystem::path TexturePath(const std::string& name) const
        {
            return std::filesystem::path(m_workingFolder.GetPath()) / "Textures" / name;
        }

        static constexpr Rgba s_clear{0, 0, 0, 0};

        Graphics::OpenGl::GLContext m_context;
        GLuint m_sharedBuffer = 0;
    };
}
