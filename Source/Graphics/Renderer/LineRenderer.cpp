/*
 * Keeps a list of LineData records and draws each visible one with a single shader program. Each
 * line's points are uploaded into a shared uniform buffer, and six vertices per segment are drawn
 * with no vertex attributes bound. Initialize must create the program, uniform locations, vertex
 * array and buffer before Render runs. Update stores each polyline with an extra neighbour point
 * at either end.
 */
#include "Graphics/Renderer/LineRenderer.hpp"

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/ObjectList.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <iterator>
#include <utility>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        // The shader's point block: s_maxPoints vectors of 4 floats in std140 layout.
        constexpr GLsizeiptr s_pointBufferSize = LineRenderer::s_maxPoints * sizeof(glm::vec4);
        constexpr GLuint s_pointBinding = 0;
        constexpr GLsizei s_verticesPerSegment = 6;
    }

    bool LineRenderer::Initialize(const OpenGl::GLContext& context)
    {
        // Returns 0 when the context is not valid or linking fails, so nothing below runs on a
        // dead context.
        m_program = context.CreateProgram("line.vert", "line.frag");
        if (m_program == 0)
        {
            return false;
        }
        // A name the program lacks yields -1, and GL ignores uniform calls at location -1.
        m_modelLocation = context.glGetUniformLocation(m_program, "model");
        m_colorLocation = context.glGetUniformLocation(m_program, "color");
        m_thicknessLocation = context.glGetUniformLocation(m_program, "thickness");
        m_dashLengthLocation = context.glGetUniformLocation(m_program, "dashLength");
        m_gapLengthLocation = context.glGetUniformLocation(m_program, "gapLength");

        context.glGenVertexArrays(1, &m_vertexArray);
        context.glGenBuffers(1, &m_pointBuffer);
        context.glBindVertexArray(m_vertexArray);
        context.glBindBuffer(GL_UNIFORM_BUFFER, m_pointBuffer);
        context.glBindBufferBase(GL_UNIFORM_BUFFER, s_pointBinding, m_pointBuffer);
        // Room for the longest allowed line is allocated once, with no data; Render overwrites its
        // start for each line.
        context.glBufferData(GL_UNIFORM_BUFFER, s_pointBufferSize, nullptr, GL_DYNAMIC_DRAW);
        context.glBindBuffer(GL_UNIFORM_BUFFER, 0);
        context.glBindVertexArray(0);
        return true;
    }

    void LineRenderer::Destroy(const OpenGl::GLContext& context)
    {
        // The entry points are loaded only when the context is valid; otherwise these calls would
        // go through null pointers.
        if (!context.m_isValid)
        {
            return;
        }
        context.glDeleteBuffers(1, &m_pointBuffer);
        context.glDeleteVertexArrays(1, &m_vertexArray);
    }

    void LineRenderer::Render(const OpenGl::GLContext& context)
    {
        if (!context.m_isValid)
        {
            return;
        }
        context.glUseProgram(m_program);
        // Polygon mode is global GL state, so it is set to fill here whatever an earlier pass
        // left.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        context.glBindVertexArray(m_vertexArray);
        context.glBindBufferBase(GL_UNIFORM_BUFFER, s_pointBinding, m_pointBuffer);
        for (const LineData& line : m_lines)
        {
            if (!line.visible)
            {
                continue;
            }
            context.glUniformMatrix4fv(m_modelLocation, 1, GL_FALSE, glm::value_ptr(line.model));
            context.glUniform4f(m_colorLocation, line.color.r, line.color.g, line.color.b, line.color.a);
            context.glUniform1f(m_thicknessLocation, line.thickness);
            context.glUniform1f(m_dashLengthLocation, line.dashLength);
            context.glUniform1f(m_gapLengthLocation, line.gapLength);
            // The buffer holds s_maxPoints vectors, and the upload below is sized by the point
            // count.
            ORVIA_ASSERT(line.points.size() <= s_maxPoints, "Line object can't draw so many points!");
            const GLsizei count = static_cast<GLsizei>(line.points.size());
            context.glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(glm::vec4)),
                                    line.points.data());
            // Stored points include both neighbours, so n caller points give n + 2 stored points
            // and n - 1 segments. For example, 2 points are stored as 4, giving one segment of six
            // vertices.
            glDrawArrays(GL_TRIANGLES, 0, s_verticesPerSegment * (count - 3));
        }
        context.glBindBuffer(GL_UNIFORM_BUFFER, 0);
        context.glBindVertexArray(0);
    }

    LineId LineRenderer::Add(std::vector<glm::vec4>&& points)
    {
        const LineId id = Helpers::NextId(s_lastLineId);
        // The record exists before Update runs, because Update finds it by id.
        m_lines.emplace_back().id = id;
        Update(id, std::move(points));
        return id;
    }

    bool LineRenderer::Update(LineId id, std::vector<glm::vec4>&& points)
    {
        LineData* line = GetLineData(id);
        if (line == nullptr)
        {
            return false;
        }
        const std::ptrdiff_t lastIndex = std::ssize(points) - 1;
        // At least two points are needed, since the neighbours below read the second point and the
        // one before the last.
        ORVIA_ASSERT(lastIndex > 0, "Line object requires at least 2 points.");

        const glm::vec4 first = points[0];
        const glm::vec4 second = points[1];
        const glm::vec4 last = points[lastIndex];
        const glm::vec4 beforeLast = points[lastIndex - 1];
        // The neighbours shape the joins and ends: a closed line continues round its start,
        // an open one runs straight on past its ends.
        const bool closed = first == last;
        // An open line from (0,0) to (1,0) becomes (-1,0), (0,0), (1,0), (2,0), and w stays 1
        // because 2·1 − 1 = 1. A closed outline gets its second-to-last point before and its
        // second point after.
        points.insert(points.begin(), closed ? beforeLast : 2.0f * first - second);
        points.push_back(closed ? second : 2.0f * last - beforeLast);
        line->points = std::move(points);
        return true;
    }

    bool LineRenderer::Remove(LineId id)
    {
        LineData* line = Helpers::FindRecord(m_lines, id);
        if (line == nullptr)
        {
            return false;
        }
        Helpers::EraseRecord(m_lines, *line);
        return true;
    }

    void LineRenderer::Clear()
    {
        m_lines.clear();
    }

    LineData* LineRenderer::GetLineData(LineId id)
    {
        return Helpers::FindRecord(m_lines, id);
    }

    std::vector<glm::vec4> LineRenderer::GetRectanglePoints(System::Math::Rectangle rectangle, float thickness)
    {
        // Inset by half the thickness so the stroke stays inside the rectangle: left 0, top 0,
        // right 100 and bottom 50 at thickness 4 give corners from (2,2) to (98,48).
        const float half = thickness / 2.0f;
        const float left = static_cast<float>(rectangle.left) + half;
        const float top = static_cast<float>(rectangle.top) + half;
        const float right = static_cast<float>(rectangle.right) - half;
        const float bottom = static_cast<float>(rectangle.bottom) - half;
        // The first corner is repeated at the end, so Update treats the outline as closed.
        return {
            {right, top, 0.0f, 1.0f},
            {left, top, 0.0f, 1.0f},
            {left, bottom, 0.0f, 1.0f},
            {right, bottom, 0.0f, 1.0f},
            {right, top, 0.0f, 1.0f},
        };
    }

    std::vector<glm::vec4> LineRenderer::GetRectanglePoints(unsigned short width, unsigned short height, float thickness)
    {
        return GetRectanglePoints(System::Math::Rectangle{0, 0, width, height}, thickness);
    }
}
