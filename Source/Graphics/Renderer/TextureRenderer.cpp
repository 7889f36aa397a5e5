/*
 * Draws textured quads for records kept in m_textures under m_mutex. Initialize builds the program
 * and a centred unit quad with an index buffer, recorded in one vertex array. UpdateBitmap creates
 * a record's GL texture on the first upload and later replaces its pixels in place. Remove and
 * Clear hand the records' GPU data to a deletion queue instead of deleting textures themselves.
 * DeleteTexture runs only through the queue's DeleteAll, in Sync (called by Render) and in
 * Destroy, so textures die on the context's thread. Render draws each visible record that has a
 * texture with its model, colour and row-order flag.
 */
#include "Graphics/Renderer/TextureRenderer.hpp"

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/ObjectList.hpp"
#include "Multimedia/Bitmap.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>

ORVIA_LOG_CONTEXT(Graphics);

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        constexpr unsigned int s_positionAttribute = 0;
        constexpr unsigned int s_textureCoordinateAttribute = 1;
        // Five floats per vertex, 20 bytes.
        constexpr GLsizei s_vertexStride = 5 * sizeof(float);

        // A unit quad around the origin: x, y, z, u, v. The image's first row lies at v = 0,
        // the bottom edge.
        constexpr std::array<float, 20> s_quadVertices = {
            0.5f,  0.5f,  0.0f, 1.0f, 1.0f,
            0.5f,  -0.5f, 0.0f, 1.0f, 0.0f,
            -0.5f, -0.5f, 0.0f, 0.0f, 0.0f,
            -0.5f, 0.5f,  0.0f, 0.0f, 1.0f,
        };
        // Two counter-clockwise triangles.
        constexpr std::array<std::uint32_t, 6> s_quadIndices = {0, 3, 1, 1, 3, 2};

        bool HasUploadablePixels(const Multimedia::Bitmap& bitmap)
        {
            // A null buffer, an empty size or any other depth is refused before GL reads anything.
            return bitmap.GetData() != nullptr && bitmap.GetWidth() != 0 && bitmap.GetHeight() != 0 &&
                   (bitmap.GetBitsPerPixel() == 24 || bitmap.GetBitsPerPixel() == 32);
        }

        // A model whose x and y axes are still unit length has not been scaled by its owner.
        bool HasUnitAxes(const glm::mat4& model)
        {
            // The default identity model, or one that is only rotated, passes. A model with axes
            // of exact length 1 is taken as unscaled.
            return glm::length(glm::vec3(model[0])) == 1.0f && glm::length(glm::vec3(model[1])) == 1.0f;
        }

        void DeleteTexture(const TextureData::GpuData& gpuData)
        {
            glDeleteTextures(1, &gpuData.texture);
        }
    }

    bool TextureRenderer::Initialize(const OpenGl::GLContext& context)
    {
        m_program = context.CreateProgram("texture.vert", "texture.frag");
        if (m_program == 0)
        {
            return false;
        }
        m_modelLocation = context.glGetUniformLocation(m_program, "model");
        m_colorLocation = context.glGetUniformLocation(m_program, "color");
        m_firstRowOnTopLocation = context.glGetUniformLocation(m_program, "firstRowOnTop");

        context.glGenVertexArrays(1, &m_vertexArray);
        context.glGenBuffers(1, &m_vertexBuffer);
        context.glGenBuffers(1, &m_indexBuffer);
        context.glBindVertexArray(m_vertexArray);

        context.glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
        context.glBufferData(GL_ARRAY_BUFFER, sizeof(s_quadVertices), s_quadVertices.data(), GL_STATIC_DRAW);
        // Position uses attribute 0 at offset 0; texture coordinates use attribute 1 at offset 12
        // bytes.
        context.glVertexAttribPointer(s_positionAttribute, 3, GL_FLOAT, GL_FALSE, s_vertexStride, nullptr);
        context.glEnableVertexAttribArray(s_positionAttribute);
        context.glVertexAttribPointer(s_textureCoordinateAttribute, 2, GL_FLOAT, GL_FALSE, s_vertexStride,
                                      reinterpret_cast<const void*>(3 * sizeof(float)));
        context.glEnableVertexAttribArray(s_textureCoordinateAttribute);

        context.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
        context.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(s_quadIndices), s_quadIndices.data(), GL_STATIC_DRAW);

        // The vertex array keeps the index buffer.
        context.glBindVertexArray(0);
        return true;
    }

    void TextureRenderer::Destroy(const OpenGl::GLContext& context)
    {
        if (context.m_isValid)
        {
            const std::array<GLuint, 2> buffers = {m_vertexBuffer, m_indexBuffer};
            // The vertex array and buffers are deleted only with a valid context; the textures
            // below are handled either way.
            context.glDeleteBuffers(2, buffers.data());
            context.glDeleteVertexArrays(1, &m_vertexArray);
        }
        // The queued textures first, then those of the listed records.
        const std::lock_guard lock(m_mutex);
        m_deletionQueue.TakeAll(m_textures, &TextureData::gpuData);
        m_deletionQueue.DeleteAll(DeleteTexture);
    }

    void TextureRenderer::Render(const OpenGl::GLContext& context)
    {
        if (!context.m_isValid)
        {
            return;
        }
        context.glUseProgram(m_program);
        context.glBindVertexArray(m_vertexArray);
        context.glActiveTexture(GL_TEXTURE0);
        {
            const std::lock_guard lock(m_mutex);
            // Runs under the lock, as Sync requires, so textures removed since the last frame are
            // deleted before drawing.
            Sync(context);
            for (const TextureData& texture : m_textures)
            {
                // A record whose upload never succeeded has texture 0 and is skipped.
                if (!texture.visible || texture.gpuData.texture == 0)
                {
                    continue;
                }
                context.glUniformMatrix4fv(m_modelLocation, 1, GL_FALSE, glm::value_ptr(texture.model));
                context.glUniform4f(m_colorLocation, texture.color.r, texture.color.g, texture.color.b,
                                    texture.color.a);
                const GLint firstRowOnTop = texture.firstRowOnTop ? 1 : 0;
                context.glUniform1iv(m_firstRowOnTopLocation, 1, &firstRowOnTop);
                glBindTexture(GL_TEXTURE_2D, texture.gpuData.texture);
                // Six indices from offset 0 of the element buffer the vertex array holds.
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(s_quadIndices.size()), GL_UNSIGNED_INT, nullptr);
            }
        }
        context.glBindVertexArray(0);
    }

    TextureId TextureRenderer::Add()
    {
        TextureData record;
        // The counter is static, so ids are shared by every TextureRenderer.
        record.id = Helpers::NextId(s_lastTextureId);
        return Append(record);
    }

    TextureId TextureRenderer::AddBitmap(const Multimedia::Bitmap& bitmap, const OpenGl::GLInterface& gl,
                                         TextureScaling scaling)
    {
        // The record exists before the upload, so a failed upload leaves a textureless record that
        // Render skips.
        const TextureId id = Add();
        UpdateBitmap(id, bitmap, gl, scaling);
        return id;
    }

    bool TextureRenderer::UpdateBitmap(TextureId id, const Multimedia::Bitmap& bitmap, const OpenGl::GLInterface& gl,
                                       TextureScaling scaling)
    {
        TextureData* texture = Helpers::FindRecord(m_textures, id);
        // GL reads width x height whole pixels of the chosen format from the bitmap's buffer:
        // any other depth would read past its end.
        if (texture == nullptr || !gl.m_isValid || !HasUploadablePixels(bitmap))
        {
            return false;
        }
        // A 32-bit bitmap is read as four bytes per pixel in BGRA order, a 24-bit one as three in
        // BGR.
        const GLenum format = bitmap.GetBitsPerPixel() == 32 ? GL_BGRA : GL_BGR;
        // Bitmap rows have no padding. The text renderer sets this alignment once for every
        // renderer; setting it again keeps GL from reading past the bitmap's last row when
        // no text renderer has run before.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // A non-zero size marks a record already uploaded. The existing storage is reused, and
        // `scaling` is ignored in favour of the first upload's choice.
        if (texture->gpuData.width != 0 || texture->gpuData.height != 0)
        {
            ORVIA_ASSERT(texture->gpuData.width == bitmap.GetWidth() && texture->gpuData.height == bitmap.GetHeight(),
                         "Update bitmap size doesn't match!");
            glBindTexture(GL_TEXTURE_2D, texture->gpuData.texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bitmap.GetWidth(), bitmap.GetHeight(), format, GL_UNSIGNED_BYTE,
                            bitmap.GetData());
            if (texture->gpuData.mipmapped)
            {
                // Only level 0 was replaced, so the smaller levels are made again from it.
                gl.glGenerateMipmap(GL_TEXTURE_2D);
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            return true;
        }

        texture->gpuData.width = bitmap.GetWidth();
        texture->gpuData.height = bitmap.GetHeight();
        // One model unit per pixel, unless the owner has sized the quad already.
        if (HasUnitAxes(texture->model))
        {
            // For example, a 640×480 bitmap on the default model gives x and y axes of length 640
            // and 480.
            texture->model[0] *= static_cast<float>(bitmap.GetWidth());
            texture->model[1] *= static_cast<float>(bitmap.GetHeight());
        }
        glGenTextures(1, &texture->gpuData.texture);
        glBindTexture(GL_TEXTURE_2D, texture->gpuData.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, bitmap.GetWidth(), bitmap.GetHeight(), 0, format, GL_UNSIGNED_BYTE,
                     bitmap.GetData());
        // Whether the texture has smaller levels is fixed here, at the first upload, and the
        // minifying filter follows it.
        texture->gpuData.mipmapped = scaling == TextureScaling::MayShrink;
        // Without its smaller levels a texture is complete only with a filter that needs none.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        texture->gpuData.mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        // Enlarged pixels stay sharp.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (texture->gpuData.mipmapped)
        {
            gl.glGenerateMipmap(GL_TEXTURE_2D);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        return true;
    }

    TextureData* TextureRenderer::GetTextureData(TextureId id)
    {
        return Helpers::FindRecord(m_textures, id);
    }

    bool TextureRenderer::Remove(TextureId id)
    {
        const std::lock_guard lock(m_mutex);
        // Under the lock; the result says whether a record with the id was found.
        return m_deletionQueue.Take(m_textures, id, &TextureData::gpuData);
    }

    void TextureRenderer::Clear()
    {
        const std::lock_guard lock(m_mutex);
        // Every record's GPU data is queued; the textures die at the next Sync or Destroy.
        m_deletionQueue.TakeAll(m_textures, &TextureData::gpuData);
    }

    void TextureRenderer::Sync(const OpenGl::GLInterface&)
    {
        // The interface is unused; deleting only needs the current context.
        m_deletionQueue.DeleteAll(DeleteTexture);
    }

    TextureId TextureRenderer::Append(const TextureData& record)
    {
        const std::lock_guard lock(m_mutex);
        // Under the lock, since Add may run on another thread while Render iterates the list.
        m_textures.push_back(record);
        return record.id;
    }
}
