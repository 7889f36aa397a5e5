#pragma once

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/LineRenderer.hpp"
#include "Graphics/Renderer/PolygonRenderer.hpp"
#include "Graphics/Renderer/QuadRenderer.hpp"
#include "Graphics/Renderer/TextRenderer.hpp"
#include "Graphics/Renderer/TextureRenderer.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <cstdint>

namespace Orvia::Graphics::Renderer
{
    // The hub the snipping tool draws through: it owns the OpenGL context, the "Shared"
    // uniform block and the renderers, and draws one frame of all of them per Render.
    // It is its own context, so it serves wherever a GLContext or GLInterface is expected.
    //
    // Every shader program declares the block, which the hub binds to binding point 1:
    //
    //     layout(std140) uniform Shared
    //     {
    //         mat4 projection; // offset 0: one unit is one pixel, origin bottom-left, larger z nearer
    //         mat4 view;       // offset 64: identity
    //         vec2 viewport;   // offset 128: width and height in pixels
    //     };
    class Renderer : public OpenGl::GLContext
    {
    public:
        static constexpr std::uint32_t s_sharedBinding = 1;
        // The bytes of the block's members; the buffer is at least as large as the driver
        // sizes the block in every program.
        static constexpr std::uint32_t s_sharedSize = 136;

        Renderer() = default;
        Renderer(const Renderer&) = delete;
        Renderer& operator=(const Renderer&) = delete;

        // Creates the context on the window and initialises every renderer; a failure is logged
        // and leaves what was made so far.
        bool Initialize(std::uint64_t nativeWindow, const char* windowClassName);
        // Sets the viewport and the pixel projection; required before the first Render.
        void Resize(std::uint64_t nativeWindow, std::int32_t width, std::int32_t height);
        // Draws one frame and presents it.
        void Render(std::uint64_t nativeWindow);
        // Removes every object of every renderer.
        void Clear();
        // 1 up to a display height of 1080 pixels, growing in proportion above it.
        float GetScaleFactor() const;
        void Destroy(std::uint64_t nativeWindow);

    private:
        GLsizeiptr GetSharedBlockSize(std::uint32_t program) const;

        bool m_initialized = false;
        std::uint32_t m_uniformBuffer = 0;

    public:
        glm::mat4 m_projection{1.0f};
        glm::mat4 m_view{1.0f};
        // Width and height in pixels.
        glm::vec2 m_viewport{0.0f, 0.0f};
        LineRenderer m_lineRenderer;
        PolygonRenderer m_polygonRenderer;
        TextureRenderer m_textureRenderer;
        TextRenderer m_textRenderer;
        QuadRenderer m_quadRenderer;
    };
}
