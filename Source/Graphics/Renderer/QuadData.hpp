#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>

namespace Orvia::Graphics::Renderer
{
    // Names a quad of the quad renderer; 0 names none.
    using QuadId = std::uint16_t;

    // A coloured rectangle: the unit square from (0, 0) to (1, 1), placed and sized by `model`.
    struct QuadData
    {
        QuadId id = 0;
        bool visible = true;
        glm::mat4 model{1.0f};
        glm::vec4 color{1.0f};
    };
}
