/*
 * Keeps each triangle list as a record under one mutex and holds its GPU upload back until Render
 * runs on the GL thread. Add, Update, Remove and Clear only edit the records. Update also queues
 * the id, and Remove and Clear hand buffers to the deletion queue. Render takes the lock and calls
 * Sync, which uploads the queued ids, deletes the queued buffers and then draws. Upload makes a
 * vertex array and two buffers the first time and refills them on later uploads. When a polygon's
 * list is empty, Upload deletes them again.
 */
#include "Graphics/Renderer/PolygonRenderer.hpp"

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/ObjectList.hpp"
#include "System/Log/Log.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <utility>

ORVIA_LOG_CONTEXT(Graphics);

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        constexpr unsigned int s_positionAttribute = 0;
        constexpr unsigned int s_colorAttribute = 1;

        // One colour per position: extra colours go, missing ones copy the first, and a
        // polygon without colours is white.
        void MatchColorsToPositions(std::vector<glm::vec4>& colors, std::size_t positionCount)
        {
            // Resizing only fills new slots. For example, {red, blue} with four positions becomes
            // {red, blue, red, red}, and six colours with three positions keep the first three.
            const glm::vec4 fill = colors.empty() ? glm::vec4(1.0f) : colors.front();
            colors.resize(positionCount, fill);
        }

        void DeleteBuffers(const OpenGl::GLInterface& gl, const PolygonData::Buffers& buffers)
        {
            // Upload calls this only for objects it made, and Destroy calls it on the GL thread
            // through the queue.
            gl.glDeleteBuffers(1, &buffers.colorBuffer);
            gl.glDeleteBuffers(1, &buffers.positionBuffer);
            gl.glDeleteVertexArrays(1, &buffers.vertexArray);
        }
    }

    bool PolygonRenderer::Initialize(const OpenGl::GLContext& context)
    {
        m_program = context.CreateProgram("polygon.vert", "polygon.frag");
        if (m_program == 0)
        {
            return false;
        }
        // The location stays -1 if the shader lacks "model", and GL ignores uniform calls at -1.
        m_modelLocation = context.glGetUniformLocation(m_program, "model");
        return true;
    }

    void PolygonRenderer::Destroy(const OpenGl::GLContext& context)
    {
        // GL objects can only be deleted while the context is valid. Otherwise the queued names
        // are just dropped at 165.
        if (context.m_isValid)
        {
            const std::lock_guard lock(m_mutex);
            m_deletionQueue.TakeAll(m_polygons, &PolygonData::buffers);
            DeleteQueuedBuffers(context);
        }
        m_deletionQueue.Drop();
        m_updateQueue.clear();
        m_polygons.clear();
    }

    void PolygonRenderer::Render(const OpenGl::GLContext& context)
    {
        if (!context.m_isValid)
        {
            return;
        }
        // The program is bound before locking, and the lock then covers both Sync and the draws,
        // so drawing sees exactly the records that were just uploaded.
        context.glUseProgram(m_program);
        const std::lock_guard lock(m_mutex);
        Sync(context);
        for (const PolygonData& polygon : m_polygons)
        {
            // Hidden polygons are still uploaded by Sync, so showing them again needs no new
            // upload.
            if (!polygon.visible)
            {
                continue;
            }
            context.glUniformMatrix4fv(m_modelLocation, 1, GL_FALSE, glm::value_ptr(polygon.model));
            context.glBindVertexArray(polygon.buffers.vertexArray);
            // A polygon that was added but never updated has a vertex count of 0 and vertex array
            // 0, so this call draws nothing for it.
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(polygon.buffers.vertexCount));
            context.glBindVertexArray(0);
        }
    }

    PolygonId PolygonRenderer::Add(std::vector<glm::vec3>&& positions, std::vector<glm::vec4>&& colors)
    {
        // The counter is static, so all polygon renderers share one id sequence.
        const PolygonId id = Helpers::NextId(s_lastPolygonId);
        MatchColorsToPositions(colors, positions.size());
        const std::lock_guard lock(m_mutex);
        // The id is not pushed to the update queue, so the new record has no GPU objects yet.
        m_polygons.push_back(PolygonData{id, {}, true, std::move(positions), std::move(colors), glm::mat4(1.0f)});
        return id;
    }

    template <typename Change>
    bool PolygonRenderer::ChangeLists(PolygonId id, Change change)
    {
        const std::lock_guard lock(m_mutex);
        PolygonData* polygon = Helpers::FindRecord(m_polygons, id);
        if (polygon == nullptr)
        {
            return false;
        }
        // The change runs under the lock. If the id is not found, it never runs and the caller's
        // vector is not moved from.
        change(*polygon);
        // This keeps one colour per position whichever list changed. Nine new positions against
        // three colours give six more copies of the first colour.
        MatchColorsToPositions(polygon->colors, polygon->positions.size());
        // An id updated twice before a Render is queued twice and uploaded twice in the next Sync.
        m_updateQueue.push_back(id);
        return true;
    }

    bool PolygonRenderer::Update(PolygonId id, std::vector<glm::vec3>&& positions)
    {
        return ChangeLists(id, [&positions](PolygonData& polygon) { polygon.positions = std::move(positions); });
    }

    bool PolygonRenderer::Update(PolygonId id, std::vector<glm::vec4>&& colors)
    {
        return ChangeLists(id, [&colors](PolygonData& polygon) { polygon.colors = std::move(colors); });
    }

    bool PolygonRenderer::Remove(PolygonId id)
    {
        const std::lock_guard lock(m_mutex);
        // Its GPU objects are deleted at the next Sync, on the GL thread.
        return m_deletionQueue.Take(m_polygons, id, &PolygonData::buffers);
    }

    void PolygonRenderer::Clear()
    {
        const std::lock_guard lock(m_mutex);
        m_deletionQueue.TakeAll(m_polygons, &PolygonData::buffers);
    }

    PolygonData* PolygonRenderer::GetPolygonData(PolygonId id)
    {
        return Helpers::FindRecord(m_polygons, id);
    }

    void PolygonRenderer::Sync(const OpenGl::GLInterface& gl)
    {
        for (const PolygonId id : m_updateQueue)
        {
            // Each queued id is looked up again because the polygon may have been removed after
            // its Update, and such ids are skipped.
            if (PolygonData* polygon = Helpers::FindRecord(m_polygons, id))
            {
                Upload(gl, *polygon);
            }
        }
        m_updateQueue.clear();
        // Uploads come before deletions, and both finish before Render draws.
        DeleteQueuedBuffers(gl);
    }

    void PolygonRenderer::Upload(const OpenGl::GLInterface& gl, PolygonData& polygon) const
    {
        const auto count = static_cast<std::uint32_t>(polygon.positions.size());
        // Six positions give 72 bytes here and 96 colour bytes below, since colours always match
        // the position count after ChangeLists.
        const auto positionBytes = static_cast<GLsizeiptr>(count * sizeof(glm::vec3));
        const auto colorBytes = static_cast<GLsizeiptr>(count * sizeof(glm::vec4));
        PolygonData::Buffers& buffers = polygon.buffers;
        if (count == 0)
        {
            // Nothing to draw. Objects made for an earlier upload go now: with a count of 0 the
            // polygon counts as never uploaded, and its next upload makes new ones.
            if (buffers.vertexCount != 0)
            {
                DeleteBuffers(gl, buffers);
            }
            buffers = {};
            return;
        }
        // Objects from an earlier upload are reused. The vertex array keeps the attribute layout
        // recorded at the first upload.
        if (buffers.vertexCount != 0)
        {
            gl.glBindVertexArray(buffers.vertexArray);
            const bool sameCount = count == buffers.vertexCount;
            // The new count is stored before refilling, so Render draws this many vertices from
            // now on.
            buffers.vertexCount = count;
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffers.positionBuffer);
            if (sameCount)
            {
                // With the same count, the existing storage is overwritten in place. A different
                // count reallocates the storage below.
                gl.glBufferSubData(GL_ARRAY_BUFFER, 0, positionBytes, polygon.positions.data());
            }
            else
            {
                gl.glBufferData(GL_ARRAY_BUFFER, positionBytes, polygon.positions.data(), GL_DYNAMIC_DRAW);
            }
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffers.colorBuffer);
            if (sameCount)
            {
                gl.glBufferSubData(GL_ARRAY_BUFFER, 0, colorBytes, polygon.colors.data());
            }
            else
            {
                gl.glBufferData(GL_ARRAY_BUFFER, colorBytes, polygon.colors.data(), GL_DYNAMIC_DRAW);
            }
            gl.glBindVertexArray(0);
            return;
        }
        buffers.vertexCount = count;
        gl.glGenVertexArrays(1, &buffers.vertexArray);
        gl.glGenBuffers(1, &buffers.positionBuffer);
        gl.glGenBuffers(1, &buffers.colorBuffer);
        gl.glBindVertexArray(buffers.vertexArray);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers.positionBuffer);
        gl.glBufferData(GL_ARRAY_BUFFER, positionBytes, polygon.positions.data(), GL_DYNAMIC_DRAW);
        // Location 0 reads three tightly packed floats per vertex, and location 1 reads four.
        gl.glVertexAttribPointer(s_positionAttribute, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.glEnableVertexAttribArray(s_positionAttribute);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers.colorBuffer);
        gl.glBufferData(GL_ARRAY_BUFFER, colorBytes, polygon.colors.data(), GL_DYNAMIC_DRAW);
        gl.glVertexAttribPointer(s_colorAttribute, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.glEnableVertexAttribArray(s_colorAttribute);
        gl.glBindVertexArray(0);
    }

    void PolygonRenderer::DeleteQueuedBuffers(const OpenGl::GLInterface& gl)
    {
        // Each set of queued buffers is deleted through DeleteBuffers.
        m_deletionQueue.DeleteAll([&gl](const PolygonData::Buffers& buffers) { DeleteBuffers(gl, buffers); });
    }
}
