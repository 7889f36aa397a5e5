/*
 * Acts as its own GL context and ties the sub-renderers together. Initialize creates the context
 * and every sub-renderer's program, then one uniform buffer for the "Shared" block that each
 * program's block is attached to. Resize writes the pixel projection, view and viewport into that
 * buffer at their std140 offsets. Render clears and draws the renderers in a fixed order between
 * FrameStart and FrameEnd. m_initialized is set only after full success, and Resize, Render and
 * Destroy return early without it.
 */
#include "Graphics/Renderer/Renderer.hpp"

#include "System/Log/Log.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>

ORVIA_LOG_CONTEXT(Graphics);

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        // A mat4 takes 64 bytes, so view starts at 64 and viewport at 128. The eight viewport
        // bytes end at 136, which is s_sharedSize.
        constexpr GLintptr s_projectionOffset = 0;
        constexpr GLintptr s_viewOffset = 64;
        constexpr GLintptr s_viewportOffset = 128;
        constexpr const char* s_sharedBlockName = "Shared";
        // Depth range of the projection; a larger z lies nearer.
        constexpr float s_near = -10.0f;
        constexpr float s_far = 10.0f;
        // Displays up to this height draw at scale 1.
        constexpr float s_referenceHeight = 1080.0f;
    }

    bool Renderer::Initialize(std::uint64_t nativeWindow, const char* windowClassName)
    {
        // Destroy does nothing for a renderer that never finished initialising: a failure here
        // releases the context itself, and with it everything made in it.
        if (!GLContext::Initialize(nativeWindow, windowClassName))
        {
            ORVIA_LOG(Graphics, Error, "Failed to initialize render context. Debug draw is disabled!");
            GLContext::Destroy(nativeWindow);
            return false;
        }
        const GLContext& context = *this;
        // Short-circuiting stops at the first renderer that fails, and the later renderers are not
        // initialised.
        if (!m_lineRenderer.Initialize(context) || !m_polygonRenderer.Initialize(context) ||
            !m_textureRenderer.Initialize(context) || !m_textRenderer.Initialize(context) ||
            !m_quadRenderer.Initialize(context))
        {
            ORVIA_LOG(Graphics, Error, "Failed to initialize renderer. Debug draw is disabled!");
            GLContext::Destroy(nativeWindow);
            return false;
        }
        if (!m_isValid)
        {
            ORVIA_LOG(Graphics, Error, "Render interface is not initialized.");
            GLContext::Destroy(nativeWindow);
            return false;
        }

        const std::array<GLuint, 5> programs{m_lineRenderer.GetProgram(), m_polygonRenderer.GetProgram(),
                                             m_textureRenderer.GetProgram(), m_textRenderer.GetProgram(),
                                             m_quadRenderer.GetProgram()};
        // The driver may pad the block past its last member (std140 rounds it up to a whole vec4),
        // and a range smaller than the block it sizes leaves the draws undefined.
        GLsizeiptr size = s_sharedSize;
        for (const GLuint program : programs)
        {
            // Taking the maximum covers padding: a driver that rounds 136 up to a multiple of 16
            // reports 144, and the buffer becomes 144 bytes.
            size = std::max(size, GetSharedBlockSize(program));
        }
        glGenBuffers(1, &m_uniformBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
        // No data is given, so the contents stay undefined until Resize writes them.
        glBufferData(GL_UNIFORM_BUFFER, size, nullptr, GL_STATIC_DRAW);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        // The whole buffer is bound to binding point 1 once, and every draw reads it there.
        glBindBufferRange(GL_UNIFORM_BUFFER, s_sharedBinding, m_uniformBuffer, 0, size);

        for (const GLuint program : programs)
        {
            const GLuint index = glGetUniformBlockIndex(program, s_sharedBlockName);
            // Programs without the block are left unbound.
            if (index != GL_INVALID_INDEX)
            {
                glUniformBlockBinding(program, index, s_sharedBinding);
            }
        }
        m_initialized = true;
        return true;
    }

    // What the driver sizes the program's "Shared" block at; 0 when the program does not use it.
    GLsizeiptr Renderer::GetSharedBlockSize(std::uint32_t program) const
    {
        const GLuint index = glGetUniformBlockIndex(program, s_sharedBlockName);
        if (index == GL_INVALID_INDEX)
        {
            return 0;
        }
        GLint size = 0;
        glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        return size;
    }

    void Renderer::Resize(std::uint64_t nativeWindow, std::int32_t width, std::int32_t height)
    {
        if (!m_initialized || !m_isValid)
        {
            return;
        }
        glViewport(0, 0, width, height);
        // Maps pixels straight to clip space. With a 1920x1080 window, x from 0 to 1920 and y from
        // 0 to 1080 each span -1 to 1.
        m_projection = glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), s_near, s_far);
        m_view = glm::mat4(1.0f);
        m_viewport = glm::vec2(static_cast<float>(width), static_cast<float>(height));

        glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, s_projectionOffset, sizeof(m_projection), glm::value_ptr(m_projection));
        glBufferSubData(GL_UNIFORM_BUFFER, s_viewOffset, sizeof(m_view), glm::value_ptr(m_view));
        glBufferSubData(GL_UNIFORM_BUFFER, s_viewportOffset, sizeof(m_viewport), glm::value_ptr(m_viewport));
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        GLContext::Resize(nativeWindow);
    }

    void Renderer::Render(std::uint64_t nativeWindow)
    {
        if (!m_initialized || !m_isValid)
        {
            return;
        }
        FrameStart(nativeWindow);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const GLContext& context = *this;
        // Polygons are drawn first and text last, so text is drawn after every other kind.
        m_polygonRenderer.Render(context);
        m_quadRenderer.Render(context);
        m_textureRenderer.Render(context);
        m_lineRenderer.Render(context);
        m_textRenderer.Render(context);
        FrameEnd(nativeWindow);
    }

    void Renderer::Clear()
    {
        m_textureRenderer.Clear();
        m_polygonRenderer.Clear();
        m_textRenderer.Clear();
        m_lineRenderer.Clear();
        m_quadRenderer.Clear();
    }

    float Renderer::GetScaleFactor() const
    {
        // A 2160-pixel-high viewport gives 2.0, and 720 gives 1. Before the first Resize the
        // height is 0, which also gives 1.
        return std::max(m_viewport.y / s_referenceHeight, 1.0f);
    }

    void Renderer::Destroy(std::uint64_t nativeWindow)
    {
        if (!m_initialized)
        {
            return;
        }
        const GLContext& context = *this;
        // The renderers are destroyed in the reverse of their initialisation order.
        m_quadRenderer.Destroy(context);
        m_textRenderer.Destroy(context);
        m_textureRenderer.Destroy(context);
        m_polygonRenderer.Destroy(context);
        m_lineRenderer.Destroy(context);
        if (m_isValid)
        {
            // The uniform buffer can only be deleted while the context is valid.
            glDeleteBuffers(1, &m_uniformBuffer);
        }
        GLContext::Destroy(nativeWindow);
        m_initialized = false;
    }
}
