#pragma once

#include <cstdint>

namespace Orvia::Graphics::OpenGl
{
    struct GLInterface;
}

namespace Orvia::Graphics::Renderer::Helpers
{
    // Makes the geometry of the unit square from (0, 0) to (1, 1), which the quad and text
    // renderers place by a model matrix: a vertex array with one buffer of four 2-float corners
    // at attribute 0, in counter-clockwise triangle-strip order (0, 1), (0, 0), (1, 1), (1, 0).
    // Both are unbound on return.
    void CreateUnitSquare(const OpenGl::GLInterface& gl, std::uint32_t& vertexArray, std::uint32_t& vertexBuffer);
}
