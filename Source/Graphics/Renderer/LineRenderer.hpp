#pragma once

#include "Graphics/Renderer/LineData.hpp"
#include "System/Math/Rectangle.hpp"

#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvia::Graphics::OpenGl
{
    class GLContext;
}

namespace Orvia::Graphics::Renderer
{
    // Draws thick dashed polylines, open or closed. The vertex shader builds two triangles per
    // segment from the line's points, which are copied into one small uniform buffer per line
    // and frame; no vertex data exists.
    class LineRenderer
    {
    public:
        // The points the shader's block holds, the two neighbours included.
        static constexpr std::size_t s_maxPoints = 64;
        static inline LineId s_lastLineId = 0;

        LineRenderer() = default;
        LineRenderer(const LineRenderer&) = delete;
        LineRenderer& operator=(const LineRenderer&) = delete;

        bool Initialize(const OpenGl::GLContext& context);
        // Deletes the GPU objects; the lines stay.
        void Destroy(const OpenGl::GLContext& context);
        void Render(const OpenGl::GLContext& context);

        // A line that ends where it starts is closed. At least 2 points.
        LineId Add(std::vector<glm::vec4>&& points);
        bool Update(LineId id, std::vector<glm::vec4>&& points);
        bool Remove(LineId id);
        void Clear();
        // The pointer stays valid until the next Add, Remove or Clear.
        LineData* GetLineData(LineId id);

        // A closed outline whose stroke of `thickness` lies inside the rectangle.
        static std::vector<glm::vec4> GetRectanglePoints(System::Math::Rectangle rectangle, float thickness);
        static std::vector<glm::vec4> GetRectanglePoints(unsigned short width, unsigned short height,
                                                         float thickness);

        std::uint32_t GetProgram() const { return m_program; }

    private:
        std::vector<LineData> m_lines;
        std::uint32_t m_program = 0;
        std::uint32_t m_pointBuffer = 0;
        std::uint32_t m_vertexArray = 0;
        std::int32_t m_modelLocation = -1;
        std::int32_t m_colorLocation = -1;
        std::int32_t m_thicknessLocation = -1;
        std::int32_t m_dashLengthLocation = -1;
        std::int32_t m_gapLengthLocation = -1;
    };
}
