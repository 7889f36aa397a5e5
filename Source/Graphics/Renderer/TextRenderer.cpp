/*
 * Draws texts as instanced glyph quads sampled from a texture array. Initialize builds the
 * program, the uniform locations and the quad, then calls InitializeFont. InitializeFont renders
 * each printable ASCII glyph at 96 pixels into its own 128×128 layer of an R8 array and keeps its
 * metrics in m_glyphs, in code order. Add and Update lay texts out against those records, so
 * before a successful Initialize every character is skipped and a text has no instances. Render
 * draws each visible text in batches of instances with its own model and colour. Destroy deletes
 * the GL objects and forgets glyphs and texts.
 */
#include "Graphics/Renderer/TextRenderer.hpp"

#include "Graphics/Renderer/FontFace.hpp"
#include "Graphics/Renderer/ObjectList.hpp"
#include "Graphics/Renderer/TextLayout.hpp"
#include "Graphics/Renderer/UnitSquare.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>

ORVIA_LOG_CONTEXT(Graphics);

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        // One 128×128 layer per glyph, 95 layers for codes 32 to 126.
        constexpr GLsizei s_layerSize = static_cast<GLsizei>(Helpers::s_glyphQuadSize);
        constexpr GLsizei s_layerCount = static_cast<GLsizei>(Helpers::s_glyphCount);
    }

    bool TextRenderer::Initialize(const OpenGl::GLContext& context)
    {
        if (!context.m_isValid)
        {
            return false;
        }
        // A program of 0 marks failure; nothing after it is set up.
        m_program = context.CreateProgram("font.vert", "font.frag");
        if (m_program == 0)
        {
            return false;
        }
        m_modelLocation = context.glGetUniformLocation(m_program, "model");
        m_colorLocation = context.glGetUniformLocation(m_program, "color");
        m_instanceModelsLocation = context.glGetUniformLocation(m_program, "instanceModels");
        m_instanceIndicesLocation = context.glGetUniformLocation(m_program, "instanceIndices");
        // Each glyph is drawn on the unit square.
        Helpers::CreateUnitSquare(context, m_vertexArray, m_vertexBuffer);
        return InitializeFont(context);
    }

    bool TextRenderer::InitializeFont(const OpenGl::GLInterface& gl)
    {
        if (!gl.m_isValid)
        {
            return false;
        }
        FontFace face;
        if (!face.InitializeLibrary())
        {
            ORVIA_LOG(Graphics, Error, "Failed to initialize freetype library.");
            return false;
        }
        const std::filesystem::path path =
            std::filesystem::path(System::Runtime::GetApplicationDirectory()) /
            s_fontFolder / s_fontFileName;
        // Glyphs are rendered at the fixed size that GetFontScale divides by.
        if (!face.Open(path.c_str(), Helpers::s_fontPixelSize))
        {
            ORVIA_LOG(Graphics, Error, "Failed to load font: ", path);
            return false;
        }

        gl.glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
        // This is context-wide unpack state, so it also holds for uploads by other renderers
        // afterwards.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glGenTextures(1, &m_texture);
        gl.glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, m_texture);
        // Storage for every layer is allocated without data; each layer is filled by the loop
        // below.
        gl.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R8, s_layerSize, s_layerSize, s_layerCount, 0, GL_RED,
                        GL_UNSIGNED_BYTE, nullptr);
        // Clamping keeps linear filtering at a quad's border from blending in texels of the
        // opposite edge.
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

        // Each layer is written whole: the quad shows all of it, and texels a glyph does not
        // cover must read as empty rather than as whatever the driver left there.
        std::vector<unsigned char> layer(static_cast<std::size_t>(s_layerSize) * s_layerSize);
        // Clearing keeps a second initialization from appending a second set, which would break
        // the code − 32 indexing.
        m_glyphs.clear();
        for (std::uint32_t i = 0; i < Helpers::s_glyphCount; ++i)
        {
            // For example, i = 33 gives 'A'.
            const char character = static_cast<char>(Helpers::s_firstGlyphCode + i);
            GlyphBitmap glyph;
            if (!face.LoadGlyph(character, glyph))
            {
                ORVIA_LOG(Graphics, Warning, "Failed to load freetype glyph: ", character);
                // The layout finds each glyph at code − 32: this one keeps an empty record,
                // which draws nothing and takes no room.
                glyph = GlyphBitmap{};
            }
            Helpers::DrawIntoLayer(glyph, layer, Helpers::s_glyphQuadSize);
            // Glyph i goes into layer i; the record's first field carries that same i, which
            // LayOutText copies into the text's indices.
            gl.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(i), s_layerSize, s_layerSize, 1, GL_RED,
                               GL_UNSIGNED_BYTE, layer.data());
            m_glyphs.push_back(GlyphData{i, glyph.width, glyph.rows, glyph.left, glyph.top, glyph.advance});
        }

        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        return true;
    }

    TextId TextRenderer::Add(const char* text, std::uint64_t length, const OpenGl::GLInterface& gl)
    {
        // The counter is static, so ids are shared by every TextRenderer.
        const TextId id = Helpers::NextId(s_lastTextId);
        // Appending may reallocate, invalidating pointers from GetTextData.
        TextData& data = m_texts.emplace_back();
        data.id = id;
        Update(id, text, length, gl);
        return id;
    }

    TextId TextRenderer::Add(const char* text, const OpenGl::GLInterface& gl)
    {
        return Add(text, std::strlen(text), gl);
    }

    bool TextRenderer::Update(TextId id, const char* text, std::uint64_t length, const OpenGl::GLInterface&)
    {
        TextData* data = GetTextData(id);
        if (data == nullptr)
        {
            return false;
        }
        // The rendering interface is not needed: layout only fills CPU-side lists, and GL sees
        // them at Render.
        Helpers::LayOutText(*data, m_glyphs, text, length);
        return true;
    }

    bool TextRenderer::Update(TextId id, const char* text, const OpenGl::GLInterface& gl)
    {
        return Update(id, text, std::strlen(text), gl);
    }

    TextData* TextRenderer::GetTextData(TextId id)
    {
        return Helpers::FindRecord(m_texts, id);
    }

    bool TextRenderer::Remove(TextId id)
    {
        // The search runs from the back.
        const auto found =
            std::find_if(m_texts.rbegin(), m_texts.rend(), [id](const TextData& data) { return data.id == id; });
        if (found == m_texts.rend())
        {
            return false;
        }
        Helpers::EraseRecord(m_texts, *found);
        return true;
    }

    void TextRenderer::Clear()
    {
        // The GL objects and glyph records stay, so new texts can be added at once.
        m_texts.clear();
    }

    float TextRenderer::GetFontScale(std::uint16_t pixelSize) const
    {
        return Helpers::GetFontScale(pixelSize);
    }

    std::uint16_t TextRenderer::CalculateSplitIndex(const char* text, std::uint16_t pixelSize, std::uint16_t maxWidth,
                                                    WordBreakType type)
    {
        return Helpers::CalculateSplitIndex(m_glyphs, text, pixelSize, maxWidth, type);
    }

    void TextRenderer::Render(const OpenGl::GLContext& context)
    {
        if (!context.m_isValid)
        {
            return;
        }
        // Texts lie over everything drawn before them.
        glDisable(GL_DEPTH_TEST);
        // Every text shares the program, the quad's vertex array and the texture on unit 0, so
        // these are bound once.
        context.glUseProgram(m_program);
        context.glBindVertexArray(m_vertexArray);
        context.glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, m_texture);
        // The list order is the drawing order, so with the depth test off a later text covers an
        // earlier one.
        for (const TextData& text : m_texts)
        {
            if (!text.visible)
            {
                continue;
            }
            context.glUniformMatrix4fv(m_modelLocation, 1, GL_FALSE, &text.model[0][0]);
            context.glUniform4f(m_colorLocation, text.color.r, text.color.g, text.color.b, text.color.a);
            // Each draw takes at most 64 instances: 150 instances give batches of 64, 64 and 22.
            for (std::size_t first = 0; first < text.instanceModels.size(); first += s_instanceBatchSize)
            {
                const auto count =
                    static_cast<GLsizei>(std::min(s_instanceBatchSize, text.instanceModels.size() - first));
                context.glUniformMatrix4fv(m_instanceModelsLocation, count, GL_FALSE, &text.instanceModels[first][0][0]);
                // The layer numbers run parallel to the matrices, so the same `first` offset
                // selects the matching ones.
                context.glUniform1iv(m_instanceIndicesLocation, count, &text.indices[first]);
                // Four strip vertices per instance form one glyph quad.
                context.glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
            }
        }
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        context.glBindVertexArray(0);
        // The depth test is switched on again regardless of its state before Render.
        glEnable(GL_DEPTH_TEST);
    }

    void TextRenderer::Destroy(const OpenGl::GLContext& context)
    {
        if (!context.m_isValid)
        {
            return;
        }
        // The handles are zeroed below, so a second Destroy passes 0, which GL ignores.
        context.glDeleteBuffers(1, &m_vertexBuffer);
        context.glDeleteVertexArrays(1, &m_vertexArray);
        glDeleteTextures(1, &m_texture);
        m_vertexBuffer = 0;
        m_vertexArray = 0;
        m_texture = 0;
        m_glyphs.clear();
        m_texts.clear();
    }
}
