/*
 * Draws every quad from one shared unit-square vertex buffer made at Initialize, so a quad record
 * holds only its visibility, model matrix and colour. Render binds that geometry once and sets the
 * two uniforms per visible quad before each draw. Unlike the polygon renderer, no lock guards the
 * list.
 */
#include "Graphics/Renderer/QuadRenderer.hpp"

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/ObjectList.hpp"
#include "Graphics/Renderer/UnitSquare.hpp"
#include "System/Log/Log.hpp"

#include <glm/gtc/type_ptr.hpp>

ORVIA_LOG_CONTEXT(Graphics);

namespace Orvia::Graphics::Renderer
{
    bool QuadRenderer::Initialize(const OpenGl::GLContext& context)
    {
        m_program = context.CreateProgram("quad.vert", "quad.frag");
        if (m_program == 0)
        {
            return false;
        }
        m_modelLocation = context.glGetUniformLocation(m_program, "model");
        m_colorLocation = context.glGetUniformLocation(m_program, "color");
        // This sets up the vertex array and buffer that every quad's draw uses.
        Helpers::CreateUnitSquare(context, m_vertexArray, m_vertexBuffer);
        return true;
    }

    void QuadRenderer::Destroy(const OpenGl::GLContext& context)
    {
        if (context.m_isValid)
        {
            context.glDeleteBuffers(1, &m_vertexBuffer);
            context.glDeleteVertexArrays(1, &m_vertexArray);
        }
        // The records go whether or not the GPU objects could be deleted.
        m_quads.clear();
    }

    void QuadRenderer::Render(const OpenGl::GLContext& context)
    {
        if (!context.m_isValid)
        {
            return;
        }
        context.glUseProgram(m_program);
        context.glBindVertexArray(m_vertexArray);
        context.glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
        for (const QuadData& quad : m_quads)
        {
            if (!quad.visible)
            {
                continue;
            }
            context.glUniformMatrix4fv(m_modelLocation, 1, GL_FALSE, glm::value_ptr(quad.model));
            context.glUniform4f(m_colorLocation, quad.color.r, quad.color.g, quad.color.b, quad.color.a);
            // Four strip vertices with one instance give two triangles covering the unit square.
            context.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 1);
        }
        context.glBindBuffer(GL_ARRAY_BUFFER, 0);
        context.glBindVertexArray(0);
    }

    QuadId QuadRenderer::Add()
    {
        const QuadId id = Helpers::NextId(s_lastQuadId);
        // A default record is visible, white and has the identity model. Only the id is set.
        m_quads.emplace_back().id = id;
        return id;
    }

    QuadData* QuadRenderer::GetQuadData(QuadId id)
    {
        return Helpers::FindRecord(m_quads, id);
    }

    bool QuadRenderer::Remove(QuadId id)
    {
        QuadData* quad = Helpers::FindRecord(m_quads, id);
        if (quad == nullptr)
        {
            return false;
        }
        // The last quad moves into the gap, so a pointer from GetQuadData to that last quad now
        // sees another record.
        Helpers::EraseRecord(m_quads, *quad);
        return true;
    }

    void QuadRenderer::Clear()
    {
        m_quads.clear();
    }
}
