#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    // Names a line of the line renderer; 0 names none.
    using LineId = std::uint16_t;

    // A polyline as the line renderer draws it. Callers change everything but `points` in
    // place; `points` changes through LineRenderer::Update only.
    struct LineData
    {
        LineId id = 0;
        bool visible = true;
        // The caller's points with a neighbour point before the first and after the last.
        std::vector<glm::vec4> points;
        glm::mat4 model{1.0f};
        glm::vec4 color{1.0f};
        float thickness = 1.0f;
        float dashLength = 1.0f;
        // 0 draws a solid line.
        float gapLength = 0.0f;
    };
}
