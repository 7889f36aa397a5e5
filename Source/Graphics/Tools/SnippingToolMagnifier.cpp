/*
 * Shows a magnifier beside the pointer while snipping, made of a texture holding an enlarged
 * region of the capture, two cross lines over it, two guide lines across the whole display through
 * the pointer, and two texts with the pointer's coordinates and the factor. CreateMagnifier builds
 * these objects at fixed local positions, and ChangeMagnifier calls it when the factor changes.
 * UpdateMagnifier then sets their transforms, colours and content for the current pointer, and
 * DestroyMagnifier removes them. A zero id marks an object as absent, so creation can run again
 * and removal can be repeated. Pointer y counts down from the top, and render y counts up, hence
 * the displayHeight - y terms.
 */
#include "Graphics/Tools/SnippingTool.hpp"

#include "Graphics/Renderer/Renderer.hpp"
#include "System/Error/Assertion.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <vector>

namespace Orvia::Graphics::Tools
{
    namespace Helpers
    {
        namespace
        {
            constexpr glm::vec4 s_white{1.0f};
            constexpr glm::vec4 s_magnifierColor{0.75f, 0.75f, 0.75f, 1.0f};
            // Each kind of object gets its own depth, which keeps the texture, cross, guides and
            // texts on separate layers.
            constexpr float s_magnifierDepth = 0.2f;
            constexpr float s_crossDepth = 0.3f;
            constexpr float s_guideDepth = 0.4f;
            constexpr float s_halfPixel = 0.5f;
            constexpr float s_textDepth = 1.0f;
            // The glyphs are rendered at 96 pixels; 16 of them make the smallest text.
            constexpr float s_fontPixels = 96.0f;
            // Text is never drawn smaller than this: its scale is at least 16 / 96 = 1/6 of the
            // glyph size.
            constexpr float s_smallestTextPixels = 16.0f;

            glm::mat4 Translation(float x, float y, float z)
            {
                return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z));
            }

            // A square of `width` x `height` model units centred on (x, y).
            glm::mat4 CentredSquare(float width, float height, float x, float y, float z)
            {
                // Column-major layout: [0][0] and [1][1] scale x and y, z keeps scale 1, and
                // column 3 carries the translation.
                glm::mat4 model(1.0f);
                model[0][0] = width;
                model[1][1] = height;
                model[3] = glm::vec4(x, y, z, 1.0f);
                return model;
            }

            // A text scaled by `scale` with its origin at (x, y); the z axis collapses.
            glm::mat4 TextModel(float scale, float x, float y)
            {
                // Starting from zero instead of identity leaves the z column zero, so every
                // glyph's z is replaced by s_textDepth from the last column.
                glm::mat4 model(0.0f);
                model[0][0] = scale;
                model[1][1] = scale;
                model[3] = glm::vec4(x, y, s_textDepth, 1.0f);
                return model;
            }

            // The first call stores the new id through the reference, and later calls replace the
            // points under the same id. This lets CreateMagnifier run again for each factor change
            // without adding duplicate lines.
            void AddOrUpdateLine(Renderer::LineRenderer& lines, Renderer::LineId& id, std::vector<glm::vec4>&& points)
            {
                if (id == 0)
                {
                    id = lines.Add(std::move(points));
                }
                else
                {
                    lines.Update(id, std::move(points));
                }
            }

            // Does nothing when the renderer has no line for the id. Only the transform and colour
            // change, not the points.
            void PlaceLine(Renderer::LineRenderer& lines, Renderer::LineId id, const glm::mat4& model)
            {
                if (Renderer::LineData* line = lines.GetLineData(id))
                {
                    line->model = model;
                    line->color = s_white;
                }
            }

            // Calls the remover only for a non-zero id and then zeroes the id, so a second
            // DestroyMagnifier does nothing and a later CreateMagnifier adds fresh objects.
            template <typename Remove, typename Id>
            void RemoveObject(Remove&& remove, Id& id)
            {
                if (id != 0)
                {
                    remove(id);
                    id = 0;
                }
            }
        }
    }

    void SnippingTool::ChangeMagnifier(Renderer::Renderer& renderer, std::uint16_t magnification)
    {
        // An unchanged factor skips rebuilding the texture.
        if (magnification == m_magnification)
        {
            return;
        }
        ORVIA_ASSERT(magnification % 2 == 0, "Magnification must be a power of two.");
        m_magnification = magnification;
        // Integer division gives the capture area shown. For example, a 256x128 magnifier at x4
        // shows a 64x32 region, each pixel drawn 4x4.
        m_regionSize = {static_cast<std::uint16_t>(m_magnifierSize.width / magnification),
                        static_cast<std::uint16_t>(m_magnifierSize.height / magnification)};
        CreateMagnifier(renderer);
    }

    // The region of the capture at (x, y), of the region's size, shrunk to the scale at which
    // the capture is shown. What lies outside the capture is zero.
    Multimedia::Bitmap SnippingTool::GetMagnifierRegion(std::int32_t x, std::int32_t y) const
    {
        Multimedia::Bitmap region = m_capture.GetSubBitmap(x, y, m_regionSize.width, m_regionSize.height);
        // For example, a 64x32 region at m_scale 0.5 becomes 32x16, matching how the capture
        // appears on the display.
        if (m_scale != 1.0f)
        {
            region.Resize(static_cast<std::uint16_t>(static_cast<float>(m_regionSize.width) * m_scale),
                          static_cast<std::uint16_t>(static_cast<float>(m_regionSize.height) * m_scale),
                          Multimedia::Bitmap::ScalingType::Box);
        }
        return region;
    }

    // A texture keeps the size of its first upload: a new factor needs a new texture. The old
    // one goes only once the new one stands.
    void SnippingTool::CreateMagnifier(Renderer::Renderer& renderer)
    {
        const Renderer::TextureId previousTexture = m_magnifierTextureId;
        const float width = m_magnifierSize.width;
        const float height = m_magnifierSize.height;
        // The region is only ever shown enlarged.
        m_magnifierTextureId = renderer.m_textureRenderer.AddBitmap(GetMagnifierRegion(0, 0), renderer,
                                                                    Renderer::TextureScaling::NeverShrinks);
        if (Renderer::TextureData* texture = renderer.m_textureRenderer.GetTextureData(m_magnifierTextureId))
        {
            // Corner at the origin, z 0, until UpdateMagnifier moves it beside the pointer.
            texture->model = Helpers::CentredSquare(width, height, width / 2.0f, height / 2.0f, 0.0f);
            texture->firstRowOnTop = true;
        }
        if (previousTexture != 0)
        {
            renderer.m_textureRenderer.Remove(previousTexture);
        }

        Renderer::LineRenderer& lines = renderer.m_lineRenderer;
        const float displayWidth = m_displaySize.width;
        const float displayHeight = m_displaySize.height;
        // A one-pixel line fills exactly one row of pixels only when it runs along the row's
        // middle; on the border between two rows the rasteriser could take either or both. With
        // their translations, the horizontal guide fills the row display height - y - 1 from the
        // bottom (the pointer's row) and the vertical guide the column x + 1, edge to edge.
        const float guideRow = -1.0f + Helpers::s_halfPixel;
        const float guideColumn = 1.0f + Helpers::s_halfPixel;
        // Guide points span the whole display in one axis. UpdateMagnifier shifts them by the
        // pointer's position on the other axis.
        Helpers::AddOrUpdateLine(lines, m_horizontalGuideLineId,
                                 {{0.0f, guideRow, 0.0f, 1.0f}, {displayWidth, guideRow, 0.0f, 1.0f}});
        Helpers::AddOrUpdateLine(lines, m_verticalGuideLineId,
                                 {{guideColumn, 0.0f, 0.0f, 1.0f}, {guideColumn, displayHeight, 0.0f, 1.0f}});
        // The cross is in local coordinates from the magnifier's top-left corner, reaching down to
        // -height. Once UpdateMagnifier translates that corner to (left, displayHeight - top), the
        // two lines meet at the magnifier's centre.
        Helpers::AddOrUpdateLine(lines, m_horizontalCrossLineId,
                                 {{0.0f, -height / 2.0f, 0.0f, 1.0f}, {width, -height / 2.0f, 0.0f, 1.0f}});
        Helpers::AddOrUpdateLine(lines, m_verticalCrossLineId,
                                 {{width / 2.0f, 0.0f, 0.0f, 1.0f}, {width / 2.0f, -height, 0.0f, 1.0f}});

        Renderer::TextRenderer& texts = renderer.m_textRenderer;
        // Texts are added only once. The coordinates placeholder is rewritten by UpdateMagnifier.
        if (m_coordinatesTextId == 0)
        {
            m_coordinatesTextId = texts.Add("0, 0", renderer);
        }
        if (m_magnificationTextId == 0)
        {
            m_magnificationTextId = texts.Add("x0", renderer);
        }
        char text[128];
        // Rewritten on each call, for example "x4" for a factor of 4.
        std::snprintf(text, sizeof(text), "x%d", m_magnification);
        texts.Update(m_magnificationTextId, text, renderer);
    }

    void SnippingTool::UpdateMagnifier(Renderer::Renderer& renderer)
    {
        const auto x = static_cast<std::uint16_t>(m_position.x);
        const auto y = static_cast<std::uint16_t>(m_position.y);
        // The pointer in texture coordinates, used both to pick the region and for the coordinates
        // text.
        const auto textureX = static_cast<std::uint16_t>(ConvertDisplayToTextureX(x));
        const auto textureY = static_cast<std::uint16_t>(ConvertDisplayToTextureY(y));
        const float width = m_magnifierSize.width;
        const float height = m_magnifierSize.height;
        const float displayWidth = m_displaySize.width;
        const float displayHeight = m_displaySize.height;

        // Wider magnifiers keep a proportional gap of width / 8. For example, width 256 gives 32,
        // while any width up to 128 gives 16.
        const float gap = width / 128.0f > 1.0f ? width / 128.0f * 16.0f : 16.0f;
        // Right of the pointer and below it, flipped to the other side at the display's edges.
        float left = static_cast<float>(x) + gap;
        // For example, display 1920, width 256, gap 32, x 1700: left 1732 would end at 1988, so it
        // becomes 1700 - 32 - 256 = 1412. It is clamped at 0 near the left edge.
        if (left + width > displayWidth)
        {
            left = std::max(static_cast<float>(x) - gap - width, 0.0f);
        }
        auto top = static_cast<std::uint16_t>(static_cast<float>(y) + gap);
        // A gap is kept below the magnifier as well. For example, display height 1080, height 256,
        // gap 32, y 900: 256 + 932 + 32 = 1220 > 1080, so top becomes 900 - 32 - 256 = 612.
        if (height + top + gap > displayHeight)
        {
            top = static_cast<std::uint16_t>(std::max(static_cast<float>(y) - gap - height, 0.0f));
        }

        if (Renderer::TextureData* texture = renderer.m_textureRenderer.GetTextureData(m_magnifierTextureId))
        {
            // Centre of the magnifier, with y measured from the display's bottom.
            texture->model = Helpers::CentredSquare(width, height, left + width / 2.0f,
                                                    displayHeight - (static_cast<float>(top) + height / 2.0f),
                                                    Helpers::s_magnifierDepth);
            texture->color = Helpers::s_magnifierColor;
            // Dividing by m_scale undoes the shrink to find the capture position, and the
            // half-region offset centres the region on the pointer. For example, textureX 100,
            // m_scale 0.5 and region width 64 give 200 - 32 = 168. Near the capture's edges this
            // goes negative.
            const auto regionX = static_cast<std::int32_t>(static_cast<float>(textureX) / m_scale) - m_regionSize.width / 2;
            const auto regionY = static_cast<std::int32_t>(static_cast<float>(textureY) / m_scale) - m_regionSize.height / 2;
            // The upload keeps the size the texture was created with, since m_regionSize and
            // m_scale are unchanged since CreateMagnifier.
            renderer.m_textureRenderer.UpdateBitmap(m_magnifierTextureId, GetMagnifierRegion(regionX, regionY), renderer);
        }

        Renderer::LineRenderer& lines = renderer.m_lineRenderer;
        // The cross origin is the magnifier's top-left corner in bottom-up coordinates.
        const glm::mat4 cross = Helpers::Translation(left, displayHeight - top, Helpers::s_crossDepth);
        Helpers::PlaceLine(lines, m_horizontalCrossLineId, cross);
        Helpers::PlaceLine(lines, m_verticalCrossLineId, cross);
        // With the half-pixel offset from CreateMagnifier, these translations put the guides on
        // the pointer's row and column.
        Helpers::PlaceLine(lines, m_horizontalGuideLineId,
                           Helpers::Translation(0.0f, static_cast<std::uint16_t>(m_displaySize.height - y),
                                                Helpers::s_guideDepth));
        Helpers::PlaceLine(lines, m_verticalGuideLineId, Helpers::Translation(x, 0.0f, Helpers::s_guideDepth));

        // Text is three quarters of the gap. For example, gap 32 gives 24 pixels, scale 0.25. Gap
        // 16 gives 12, which is raised to the 16-pixel minimum, scale 1/6.
        const float textPixels = gap * 0.75f;
        const float scale = textPixels > Helpers::s_smallestTextPixels ? textPixels / Helpers::s_fontPixels
                                                                       : Helpers::s_smallestTextPixels / Helpers::s_fontPixels;
        Renderer::TextRenderer& texts = renderer.m_textRenderer;
        if (texts.GetTextData(m_coordinatesTextId) != nullptr)
        {
            char text[128];
            std::snprintf(text, sizeof(text), "%d, %d", textureX, textureY);
            texts.Update(m_coordinatesTextId, text, renderer);
            Renderer::TextData* coordinates = texts.GetTextData(m_coordinatesTextId);
            // Anchored at the magnifier's top-left corner.
            coordinates->model = Helpers::TextModel(scale, left, displayHeight - top);
            coordinates->color = Helpers::s_white;
        }
        // Right-aligned to the magnifier's top-right corner.
        if (Renderer::TextData* magnification = texts.GetTextData(m_magnificationTextId))
        {
            // The text's width in glyph units times scale gives its displayed width, which is
            // subtracted from the magnifier's right edge.
            const float textLeft = left + width - static_cast<float>(magnification->width) * scale;
            magnification->model = Helpers::TextModel(scale, textLeft, displayHeight - top);
            magnification->color = Helpers::s_white;
        }
    }

    void SnippingTool::DestroyMagnifier(Renderer::Renderer& renderer)
    {
        Renderer::TextureRenderer& textures = renderer.m_textureRenderer;
        Renderer::LineRenderer& lines = renderer.m_lineRenderer;
        Renderer::TextRenderer& texts = renderer.m_textRenderer;
        // Each lambda adapts one renderer's Remove to the callable RemoveObject expects.
        const auto removeTexture = [&textures](Renderer::TextureId id) { textures.Remove(id); };
        const auto removeLine = [&lines](Renderer::LineId id) { lines.Remove(id); };
        const auto removeText = [&texts](Renderer::TextId id) { texts.Remove(id); };
        Helpers::RemoveObject(removeTexture, m_magnifierTextureId);
        Helpers::RemoveObject(removeLine, m_horizontalGuideLineId);
        Helpers::RemoveObject(removeLine, m_verticalGuideLineId);
        Helpers::RemoveObject(removeLine, m_horizontalCrossLineId);
        Helpers::RemoveObject(removeLine, m_verticalCrossLineId);
        Helpers::RemoveObject(removeText, m_magnificationTextId);
        Helpers::RemoveObject(removeText, m_coordinatesTextId);
    }
}
