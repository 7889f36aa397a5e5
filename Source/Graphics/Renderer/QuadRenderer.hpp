#pragma once

#include "Graphics/Renderer/QuadData.hpp"

#include <cstdint>
#include <vector>

namespace Orvia::Graphics::OpenGl
{
    class GLContext;
}

namespace Orvia::Graphics::Renderer
{
    // Draws coloured rectangles, each the unit square under its own model matrix.
    class QuadRenderer
    {
    public:
        static inline QuadId s_lastQuadId = 0;

        QuadRenderer() = default;
        QuadRenderer(const QuadRenderer&) = delete;
        QuadRenderer& operator=(const QuadRenderer&) = delete;

        bool Initialize(const OpenGl::GLContext& context);
        // Deletes the GPU objects and the quads.
        void Destroy(const OpenGl::GLContext& context);
        void Render(const OpenGl::GLContext& context);

        // A white unit square.
        QuadId Add();
        // The pointer stays valid until the next Add, Remove or Clear.
        QuadData* GetQuadData(QuadId id);
        bool Remove(QuadId id);
        void Clear();

        std::uint32_t GetProgram() const { return m_program; }

    private:
        std::vector<QuadData> m_quads;
        std::uint32_t m_program = 0;
        std::uint32_t m_vertexArray = 0;
        std::uint32_t m_vertexBuffer = 0;
        std::int32_t m_modelLocation = -1;
        std::int32_t m_colorLocation = -1;
    };
}
