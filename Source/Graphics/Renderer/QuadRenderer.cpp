#include "Graphics/Renderer/QuadRenderer.hpp"

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/ObjectList.hpp"
#include "Graphics/Renderer/UnitSquare.hpp"
#include "System/Log/Log.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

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
            context.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 1);
        }
        context.glBindBuffer(GL_ARRAY_BUFFER, 0);
        context.glBindVertexArray(0);
    }

    QuadId QuadRenderer::Add()
    {
        const QuadId id = Helpers::NextId(s_lastQuadId);
        m_quads.emplace_back().id = id;
        return id;
    }

    QuadData* QuadRenderer::GetQuadData(QuadId id)
    {
        const auto found = std::find_if(m_quads.begin(), m_quads.end(), [id](const QuadData& quad) { return quad.id == id; });
        return found == m_quads.end() ? nullptr : &*found;
    }

    bool QuadRenderer::Remove(QuadId id)
    {
        const auto found = std::find_if(m_quads.begin(), m_quads.end(), [id](const QuadData& quad) { return quad.id == id; });
        if (found == m_quads.end())
        {
            return false;
        }
        if (found != std::prev(m_quads.end()))
        {
            *found = std::move(m_quads.back());
        }
        m_quads.pop_back();
        return true;
    }

    void QuadRenderer::Clear()
    {
        m_quads.clear();
    }
}
