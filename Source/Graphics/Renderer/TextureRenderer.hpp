#pragma once

#include "Graphics/Renderer/DeletionQueue.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <mutex>
#include <vector>

namespace Orvia::Multimedia
{
    class Bitmap;
}
namespace Orvia::Graphics::OpenGl
{
    class GLContext;
    struct GLInterface;
}

namespace Orvia::Graphics::Renderer
{
    // 0 names no texture.
    using TextureId = std::uint16_t;

    // Whether a texture is ever drawn smaller than its image. Only then does it need the
    // smaller levels, whose making costs a software renderer several times the upload itself.
    enum class TextureScaling : std::uint8_t
    {
        MayShrink,
        NeverShrinks,
    };

    struct TextureData
    {
        // The GL texture and the size of the image in it; all 0 before the first upload.
        struct GpuData
        {
            std::uint32_t texture = 0;
            std::uint16_t width = 0;
            std::uint16_t height = 0;
            // The texture has its smaller levels, which every upload makes again.
            bool mipmapped = false;
        };

        TextureId id = 0;
        GpuData gpuData;
        bool visible = true;
        glm::mat4 model{1.0f};
        glm::vec4 color{1.0f};
        // The bitmap's first row is shown at the top of the quad, as a capture's rows run, so
        // that it goes up without being turned first; otherwise at the bottom.
        bool firstRowOnTop = false;
    };

    // Draws textured rectangles: each record's texture on a centred unit quad with its own
    // model matrix and colour. Add, Remove and Clear may run on any thread; every operation
    // that calls GL runs on the thread that owns the context.
    class TextureRenderer
    {
    public:
        static inline TextureId s_lastTextureId = 0;

        TextureRenderer() = default;
        TextureRenderer(const TextureRenderer&) = delete;
        TextureRenderer& operator=(const TextureRenderer&) = delete;

        bool Initialize(const OpenGl::GLContext& context);
        void Destroy(const OpenGl::GLContext& context);
        void Render(const OpenGl::GLContext& context);

        // A record with the defaults and no texture yet.
        TextureId Add();
        // A new record with the bitmap uploaded; the id is returned even when the upload failed.
        TextureId AddBitmap(const Multimedia::Bitmap& bitmap, const OpenGl::GLInterface& gl,
                            TextureScaling scaling = TextureScaling::MayShrink);
        // The first upload fixes the record's size and its scaling; a later bitmap of another
        // size is an assertion. False for an unknown id, an invalid interface, or a bitmap
        // without 24- or 32-bit pixels.
        bool UpdateBitmap(TextureId id, const Multimedia::Bitmap& bitmap, const OpenGl::GLInterface& gl,
                          TextureScaling scaling = TextureScaling::MayShrink);
        // Unlocked; the pointer stays valid until the next Add, Remove or Clear.
        TextureData* GetTextureData(TextureId id);
        bool Remove(TextureId id);
        void Clear();
        // Deletes the textures of removed records; the caller holds the mutex.
        void Sync(const OpenGl::GLInterface& gl);

        // Loads `name` from the application's "Textures" folder: a ".dds" file as S3TC levels,
        // anything else as a bitmap. 0 when the file cannot be loaded.
        TextureId Add(const char* name, const OpenGl::GLInterface& gl);
        // Uploads `mipCount` levels of S3TC image data; 0 for an unknown code or levels that
        // do not fit in `size` bytes.
        TextureId AddDDS(unsigned int width, unsigned int height, unsigned int mipCount, unsigned int fourCC,
                         char* data, unsigned long size, const OpenGl::GLInterface& gl);

        std::uint32_t GetProgram() const { return m_program; }

    private:
        // Appends under the lock and returns the record's id.
        TextureId Append(const TextureData& record);

        std::vector<TextureData> m_textures;
        DeletionQueue<TextureData::GpuData> m_deletionQueue;
        std::mutex m_mutex;
        std::uint32_t m_program = 0;
        std::uint32_t m_vertexArray = 0;
        std::uint32_t m_vertexBuffer = 0;
        std::uint32_t m_indexBuffer = 0;
        std::int32_t m_modelLocation = -1;
        std::int32_t m_colorLocation = -1;
        std::int32_t m_firstRowOnTopLocation = -1;
    };
}
