/*
 * Handles polygon snipping. A left-button release or a Space release adds a vertex at the pointer,
 * and a release of the other button removes the last one. The outline runs through every vertex
 * and on to the pointer. The first release moves m_snipState from Active to Selecting, and
 * removing the only vertex returns to Active with an empty outline. A release within 16 display
 * pixels of the first vertex, once three vertices exist, closes the polygon. ClosePolygon then
 * hands its bounding box, an optional crop and the vertices relative to the box to Deliver, or
 * calls Stop when no callback is set.
 */
#include "Graphics/Tools/SnippingTool.hpp"

#include "Graphics/Renderer/Renderer.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Tools/ToolContext.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdlib>

namespace Orvia::Graphics::Tools
{
    using System::Device::Keyboard::Key;
    using System::Math::Coordinate2;
    using System::Tools::ToolContext;
    using System::Tools::ToolEventType;

    namespace Helpers
    {
        namespace
        {
            constexpr float s_polygonOutlineDepth = 0.2f;
            // A release this close to the first vertex (squared, in display pixels) closes the polygon.
            constexpr std::int32_t s_closingDistanceSquared = 16 * 16;
            // The outline takes every vertex and the pointer, and the line renderer stores two
            // neighbour points besides them.
            constexpr std::size_t s_maxVertices = Renderer::LineRenderer::s_maxPoints - 3;

            bool IsRelease(const ToolContext& context, bool leftButton)
            {
                if (context.pressed)
                {
                    return false;
                }
                if (context.type == ToolEventType::Key)
                {
                    return leftButton && context.key == Key::Space;
                }
                return context.type == ToolEventType::MouseButton && context.leftButton == leftButton;
            }
        }
    }

    void SnippingTool::ActivatePolygonMode(Renderer::Renderer& renderer)
    {
        // The rectangle's objects go first. The mode starts Active with an empty outline, waiting
        // for the first vertex.
        DestroyRectangle(renderer);
        CreatePolygon(renderer);
        m_snipState = SnipState::Active;
        m_snipMode = SnipMode::Polygon;
    }

    void SnippingTool::CreatePolygon(Renderer::Renderer& renderer)
    {
        CreateOutline(renderer);
    }

    void SnippingTool::ResetPolygon(Renderer::Renderer& renderer)
    {
        // The outline is collapsed rather than destroyed, so the mode can start a new polygon.
        CollapseOutline(renderer);
        m_polygonModeData.points.clear();
        m_snipState = SnipState::Active;
    }

    void SnippingTool::DestroyPolygon(Renderer::Renderer& renderer)
    {
        DestroyOutline(renderer);
        m_polygonModeData.points.clear();
    }

    // Vertices are placed on release; presses do nothing.
    void SnippingTool::UpdatePolygonMode(ToolContext& context, Renderer::Renderer& renderer)
    {
        // Computed once because both the Active and Selecting branches need it.
        const bool placing = Helpers::IsRelease(context, true);
        if (m_snipState == SnipState::Active)
        {
            if (placing)
            {
                // The outline is not redrawn here; the next move draws it.
                m_polygonModeData.points.push_back({m_position.x, m_position.y});
                m_snipState = SnipState::Selecting;
            }
            else if (context.type == ToolEventType::MouseMove && FollowPointer(context))
            {
                UpdateMagnifier(renderer);
            }
            return;
        }
        if (placing)
        {
            PlaceVertex(renderer);
        }
        else if (Helpers::IsRelease(context, false))
        {
            RemoveVertex(renderer);
        }
        else if (context.type == ToolEventType::MouseMove && FollowPointer(context))
        {
            RedrawPolygon(renderer);
            UpdateMagnifier(renderer);
        }
    }

    // The outline is redrawn with the next move.
    void SnippingTool::PlaceVertex(Renderer::Renderer& renderer)
    {
        std::vector<Coordinate2>& points = m_polygonModeData.points;
        ORVIA_ASSERT(!m_polygonModeData.points.empty(), "Points should not be empty");
        const Coordinate2 current{m_position.x, m_position.y};
        // A closing release needs three vertices already placed. It does not add a vertex; the
        // polygon closes from the last vertex back to the first. For example, dx 10, dy 12 gives
        // 244 <= 256 and closes, while dx 12, dy 12 gives 288 and places a vertex.
        if (points.size() >= 3)
        {
            const std::int32_t dx = points.front().x - current.x;
            const std::int32_t dy = points.front().y - current.y;
            if (dx * dx + dy * dy <= Helpers::s_closingDistanceSquared)
            {
                ClosePolygon(renderer);
                return;
            }
        }
        // The outline could not show more: further vertices are refused until the polygon closes.
        if (points.size() < Helpers::s_maxVertices)
        {
            points.push_back(current);
        }
    }

    void SnippingTool::RemoveVertex(Renderer::Renderer& renderer)
    {
        m_polygonModeData.points.pop_back();
        // Removing the only vertex goes back to the state before the first release.
        if (m_polygonModeData.points.empty())
        {
            ResetPolygon(renderer);
            return;
        }
        RedrawPolygon(renderer);
        UpdateMagnifier(renderer);
    }

    void SnippingTool::ClosePolygon(Renderer::Renderer& renderer)
    {
        std::vector<Coordinate2>& points = m_polygonModeData.points;
        // Bounding box of the vertices, taken separately by x and by y, then converted from
        // display to snip coordinates.
        const auto [minX, maxX] = std::minmax_element(points.begin(), points.end(),
                                                      [](const Coordinate2& a, const Coordinate2& b) { return a.x < b.x; });
        const auto [minY, maxY] = std::minmax_element(points.begin(), points.end(),
                                                      [](const Coordinate2& a, const Coordinate2& b) { return a.y < b.y; });
        const auto left = static_cast<std::uint16_t>(ConvertDisplayToSnipX(static_cast<std::uint16_t>(minX->x)));
        const auto right = static_cast<std::uint16_t>(ConvertDisplayToSnipX(static_cast<std::uint16_t>(maxX->x)));
        const auto top = static_cast<std::uint16_t>(ConvertDisplayToSnipY(static_cast<std::uint16_t>(minY->y)));
        const auto bottom = static_cast<std::uint16_t>(ConvertDisplayToSnipY(static_cast<std::uint16_t>(maxY->y)));
        // A flat polygon encloses nothing: the release places one more vertex instead.
        if ((bottom - top) * (right - left) <= 0)
        {
            // Same vertex limit as PlaceVertex.
            if (points.size() < Helpers::s_maxVertices)
            {
                points.push_back({m_position.x, m_position.y});
            }
            return;
        }
        // Right and bottom come from TakeLastColumnIn and TakeLastRowIn for the extreme display
        // pixels, and give the crop its width and height.
        System::Math::Rectangle rectangle{left, top, TakeLastColumnIn(static_cast<std::uint16_t>(maxX->x), right),
                                          TakeLastRowIn(static_cast<std::uint16_t>(maxY->y), bottom)};
        // Without a callback nothing is computed and the tool stops.
        if (!m_snipCallback)
        {
            Stop(renderer);
            return;
        }
        Multimedia::Bitmap snip;
        // When m_cropSnip is off, snip stays a default-constructed bitmap.
        if (m_cropSnip)
        {
            snip = m_capture.GetSubBitmap(left, top, static_cast<std::uint16_t>(rectangle.right - left),
                                          static_cast<std::uint16_t>(rectangle.bottom - top));
        }
        // Repeating the first vertex closes the list. For example, a triangle yields four points
        // with the last equal to the first.
        points.push_back(points.front());
        std::vector<Coordinate2> relative;
        relative.reserve(points.size());
        for (const Coordinate2& point : points)
        {
            // Relative to the box's top-left corner. For example, snip x 150 with left 100 gives
            // 50.
            relative.push_back({ConvertDisplayToSnipX(static_cast<std::uint16_t>(point.x)) - left,
                                ConvertDisplayToSnipY(static_cast<std::uint16_t>(point.y)) - top});
        }
        // Result points at locals of this method, so Deliver must not keep the pointers after it
        // returns.
        Result result{m_creationTime, &m_capture, &snip, &rectangle, &relative};
        Deliver(result, renderer);
    }

    // Every vertex, then the pointer, so that the last segment follows it.
    void SnippingTool::RedrawPolygon(Renderer::Renderer& renderer)
    {
        Renderer::LineData* line = renderer.m_lineRenderer.GetLineData(m_outlineLineId);
        // Without an outline there is nothing to draw.
        if (line == nullptr)
        {
            return;
        }
        const float displayHeight = m_displaySize.height;
        std::vector<glm::vec4> outline;
        outline.reserve(m_polygonModeData.points.size() + 1);
        for (const Coordinate2& point : m_polygonModeData.points)
        {
            // y is flipped, because render coordinates count up from the display's bottom.
            outline.emplace_back(static_cast<float>(point.x), displayHeight - static_cast<float>(point.y), 0.0f, 1.0f);
        }
        outline.emplace_back(static_cast<float>(m_position.x), displayHeight - static_cast<float>(m_position.y), 0.0f,
                             1.0f);
        line->model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, Helpers::s_polygonOutlineDepth));
        line->color = s_outlineColor;
        renderer.m_lineRenderer.Update(m_outlineLineId, std::move(outline));
    }
}
