#pragma once

#include "Graphics/Renderer/DeletionQueue.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <mutex>
#include <vector>

namespace Orvia::Graphics::OpenGl
{
    class GLContext;
    struct GLInterface;
}

namespace Orvia::Graphics::Renderer
{
    // 0 names no polygon.
    using PolygonId = std::uint16_t;

    struct PolygonData
    {
        // The polygon's GPU objects; a vertex count of 0 means nothing was uploaded yet.
        struct Buffers
        {
            std::uint32_t vertexArray = 0;
            std::uint32_t positionBuffer = 0;
            std::uint32_t colorBuffer = 0;
            std::uint32_t vertexCount = 0;
        };

        PolygonId id = 0;
        Buffers buffers;
        bool visible = true;
        // Every three positions form one counter-clockwise triangle.
        std::vector<glm::vec3> positions;
        // One per position.
        std::vector<glm::vec4> colors;
        glm::mat4 model{1.0f};
    };

    // Draws triangle lists with a colour per vertex. Add, Update, Remove and Clear touch only
    // the lists and may run on any thread; the GPU catches up in Render, on the GL thread.
    class PolygonRenderer
    {
    public:
        static inline PolygonId s_lastPolygonId = 0;

        PolygonRenderer() = default;
        PolygonRenderer(const PolygonRenderer&) = delete;
        PolygonRenderer& operator=(const PolygonRenderer&) = delete;

        bool Initialize(const OpenGl::GLContext& context);
        void Destroy(const OpenGl::GLContext& context);
        void Render(const OpenGl::GLContext& context);

        // The polygon reaches the GPU at the first Render after an Update of its id.
        PolygonId Add(std::vector<glm::vec3>&& positions, std::vector<glm::vec4>&& colors);
        bool Update(PolygonId id, std::vector<glm::vec3>&& positions);
        bool Update(PolygonId id, std::vector<glm::vec4>&& colors);
        bool Remove(PolygonId id);
        void Clear();
        // Unlocked; the pointer stays valid until the next Add, Remove or Clear.
        PolygonData* GetPolygonData(PolygonId id);

        // Uploads queued polygons and deletes removed ones; the caller holds the mutex.
        void Sync(const OpenGl::GLInterface& gl);

        std::uint32_t GetProgram() const { return m_program; }

    private:
        // Changes the lists of the polygon with the id and queues it for upload.
        template <typename Change>
        bool ChangeLists(PolygonId id, Change change);
        void Upload(const OpenGl::GLInterface& gl, PolygonData& polygon) const;
        void DeleteQueuedBuffers(const OpenGl::GLInterface& gl);

        std::vector<PolygonData> m_polygons;
        std::vector<PolygonId> m_updateQueue;
        DeletionQueue<PolygonData::Buffers> m_deletionQueue;
        std::mutex m_mutex;
        std::uint32_t m_program = 0;
        std::int32_t m_modelLocation = -1;
    };
}
