/*
 * Builds the unit-square geometry the renderers share. The corners go into a static buffer that
 * attribute 0 reads as tightly packed 2-float pairs. Both bindings are then cleared so later GL
 * calls cannot change this vertex array.
 */
#include "Graphics/Renderer/UnitSquare.hpp"

#include "Graphics/OpenGl/GLInterface.hpp"

namespace Orvia::Graphics::Renderer::Helpers
{
    namespace
    {
        constexpr GLfloat s_corners[] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
        constexpr GLuint s_cornerAttribute = 0;
    }

    void CreateUnitSquare(const OpenGl::GLInterface& gl, std::uint32_t& vertexArray, std::uint32_t& vertexBuffer)
    {
        gl.glGenVertexArrays(1, &vertexArray);
        gl.glGenBuffers(1, &vertexBuffer);
        gl.glBindVertexArray(vertexArray);
        gl.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof(s_corners), s_corners, GL_STATIC_DRAW);
        // The buffer bound just above is recorded into the vertex array here, so unbinding
        // GL_ARRAY_BUFFER afterwards leaves the attribute's source in place.
        gl.glVertexAttribPointer(s_cornerAttribute, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.glEnableVertexAttribArray(s_cornerAttribute);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glBindVertexArray(0);
    }
}
