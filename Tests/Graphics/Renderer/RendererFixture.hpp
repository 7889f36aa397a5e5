#pragma once

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/Renderer.hpp"

#include "Graphics/OpenGl/GLWindowFixture.hpp"

#include <GL/glx.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace Orvia::Tests
{
    // A context on the shown overlay window for drawing without the renderer hub: the build's
    // shaders and font in the application folder, and the "Shared" block filled as the hub
    // fills it for the window's size: one unit is one pixel, the origin is the bottom-left
    // corner, and a larger z lies nearer. Frames are read back before they are presented.
    class DrawTest : public GLContextTest
    {
    protected:
        void TearDown() override
        {
            if (m_sharedBuffer != 0)
            {
                m_context.glDeleteBuffers(1, &m_sharedBuffer);
            }
            GLContextTest::TearDown();
        }

        void StartDrawing()
        {
            StartContext();
            InstallShaders();
            InstallFont();

            // The range bound covers the whole block: std140 rounds it up to a whole vec4.
            struct SharedBlock
            {
                glm::mat4 projection;
                glm::mat4 view;
                glm::vec2 viewport;
                glm::vec2 padding;
            };
            const SharedBlock block{glm::ortho(0.0f, float(s_width), 0.0f, float(s_height), -10.0f, 10.0f),
                                    glm::mat4(1.0f), glm::vec2(s_width, s_height), glm::vec2(0.0f)};
            static_assert(offsetof(SharedBlock, padding) == Graphics::Renderer::Renderer::s_sharedSize);
            m_context.glGenBuffers(1, &m_sharedBuffer);
            m_context.glBindBuffer(GL_UNIFORM_BUFFER, m_sharedBuffer);
            m_context.glBufferData(GL_UNIFORM_BUFFER, sizeof(block), &block, GL_STATIC_DRAW);
            m_context.glBindBuffer(GL_UNIFORM_BUFFER, 0);
            m_context.glBindBufferRange(GL_UNIFORM_BUFFER, Graphics::Renderer::Renderer::s_sharedBinding,
                                        m_sharedBuffer, 0, sizeof(block));
            glViewport(0, 0, s_width, s_height);
            ClearFrame();
        }

        // Points the program's "Shared" block at the buffer, as the hub does.
        void UseSharedBlock(std::uint32_t program) const
        {
            ASSERT_NE(program, 0u);
            m_context.glUniformBlockBinding(program, m_context.glGetUniformBlockIndex(program, "Shared"),
                                            Graphics::Renderer::Renderer::s_sharedBinding);
        }

        static void ClearFrame(double depth = 1.0)
        {
            glClearDepth(depth);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glClearDepth(1.0);
        }

        // The drawn pixel at (x, y) of the frame not yet presented, y up from the bottom, as the
        // renderers count.
        static Rgba FramePixel(int x, int y)
        {
            Rgba colour;
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &colour);
            return colour;
        }

        // A parameter of a 2D texture, such as its filters.
        static GLint TextureParameter(GLuint texture, GLenum name)
        {
            GLint value = -1;
            glBindTexture(GL_TEXTURE_2D, texture);
            glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
            glBindTexture(GL_TEXTURE_2D, 0);
            return value;
        }

        // A value of one level of a 2D texture.
        static GLint TextureLevelParameter(GLuint texture, GLint level, GLenum name)
        {
            GLint value = -1;
            glBindTexture(GL_TEXTURE_2D, texture);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
            glBindTexture(GL_TEXTURE_2D, 0);
            return value;
        }

        // An entry point the renderers do not load, for looking at GL state.
        template <typename Function>
        static Function Load(const char* name)
        {
            return reinterpret_cast<Function>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
        }

        std::uint32_t m_sharedBuffer = 0;
    };

    // One renderer, initialised on the drawing context with its program reading the "Shared"
    // block, and destroyed before the context goes.
    template <typename RendererType>
    class RendererDrawTest : public DrawTest
    {
    protected:
        void TearDown() override
        {
            m_renderer.Destroy(m_context);
            DrawTest::TearDown();
        }

        void StartRenderer()
        {
            StartDrawing();
            ASSERT_TRUE(m_renderer.Initialize(m_context));
            UseSharedBlock(m_renderer.GetProgram());
        }

        // Draws the renderer's objects into a cleared frame.
        void DrawFrame()
        {
            ClearFrame();
            m_renderer.Render(m_context);
        }

        RendererType m_renderer;
    };

    // The renderer hub on the overlay window, with the build's shaders and font in the
    // application folder.
    class RendererHubTest : public GLWindowTest
    {
    protected:
        void TearDown() override
        {
            if (m_window)
            {
                m_renderer.Destroy(NativeWindow());
            }
            GLWindowTest::TearDown();
        }

        // The window and its resources, without the renderer.
        void StartWindowWithResources(const XServerOptions& options = {})
        {
            StartWindow(options);
            InstallShaders();
            InstallFont();
        }

        // The renderer initialised and sized to the window.
        void StartRenderer()
        {
            StartWindowWithResources();
            ASSERT_TRUE(m_renderer.Initialize(NativeWindow(), "Overlay"));
            m_renderer.Resize(NativeWindow(), s_width, s_height);
        }

        // The window's pixel at renderer coordinates: y up from the bottom.
        Rgba Drawn(int x, int y) { return WindowPixel(x, s_height - 1 - y); }

        Graphics::Renderer::Renderer m_renderer;
    };
}
