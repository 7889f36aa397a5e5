#pragma once

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/OpenGl/GLWindowFixture.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace Orvia::Tests
{
    // A context on the shown overlay window, the installed shaders of the build's application
    // folder, and the "Shared" block filled as the renderer hub fills it for the window's size:
    // one unit is one pixel, the origin is the bottom-left corner, and a larger z lies nearer.
    // For testing one renderer without the hub.
    class RendererTest : public GLWindowTest
    {
    protected:
        static constexpr int s_width = static_cast<int>(s_size.width);
        static constexpr int s_height = static_cast<int>(s_size.height);

        void StartRenderer()
        {
            StartWindow();
            SetApplicationFolder(ORVIA_BIN_DIR);
            ASSERT_TRUE(m_context.Initialize(NativeWindow(), "Overlay"));
            m_initialized = true;

            struct SharedBlock
            {
                glm::mat4 projection;
                glm::mat4 view;
                glm::vec2 viewport;
            };
            const SharedBlock block{glm::ortho(0.0f, float(s_width), 0.0f, float(s_height), -10.0f, 10.0f),
                                    glm::mat4(1.0f), glm::vec2(s_width, s_height)};
            m_context.glGenBuffers(1, &m_sharedBuffer);
            m_context.glBindBuffer(GL_UNIFORM_BUFFER, m_sharedBuffer);
            m_context.glBufferData(GL_UNIFORM_BUFFER, s_sharedSize, &block, GL_STATIC_DRAW);
            m_context.glBindBuffer(GL_UNIFORM_BUFFER, 0);
            m_context.glBindBufferRange(GL_UNIFORM_BUFFER, s_sharedBinding, m_sharedBuffer, 0, s_sharedSize);
            glViewport(0, 0, s_width, s_height);
            ClearFrame();
        }

        void TearDown() override
        {
            if (m_initialized)
            {
                m_context.Destroy(NativeWindow());
            }
            GLWindowTest::TearDown();
        }

        // Points the program's "Shared" block at the buffer.
        void UseSharedBlock(std::uint32_t program) const
        {
            m_context.glUniformBlockBinding(program, m_context.glGetUniformBlockIndex(program, "Shared"),
                                            s_sharedBinding);
        }

        static void ClearFrame() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

        // The drawn pixel at (x, y) of the frame not yet presented, y up from the bottom.
        static Pixel FramePixel(int x, int y)
        {
            Pixel pixel = 0;
            glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
            return pixel;
        }

        static constexpr Pixel s_none = 0x00000000;
        static constexpr Pixel s_white = 0xFFFFFFFF;
        static constexpr Pixel s_red = 0xFFFF0000;
        static constexpr Pixel s_green = 0xFF00FF00;
        static constexpr Pixel s_blue = 0xFF0000FF;

        static constexpr std::size_t s_sharedSize = 136;
        static constexpr std::uint32_t s_sharedBinding = 1;

        Graphics::OpenGl::GLContext m_context;
        bool m_initialized = false;
        std::uint32_t m_sharedBuffer = 0;
    };
}
