/*
 * Input handling and rectangle selection for the snipping tool. Start takes a capture and sets the
 * tool up. Update then feeds each event through magnification, arrow-key pointer warps and the
 * current mode's handler. In rectangle mode a press moves the state from Active to Selecting,
 * moves redraw the outline, and a release turns the display-pixel selection into capture pixels.
 * Deliver hands that selection to the callback, which resets or stops the tool. All of this works
 * through `m_snipState`, `m_position` and the renderer object ids, which Stop removes.
 */
#include "Graphics/Tools/SnippingTool.hpp"

#include "Graphics/Renderer/Renderer.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Tools/ToolContext.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdlib>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::Graphics::Tools
{
    using System::Device::Keyboard::Key;
    using System::Tools::ToolContext;
    using System::Tools::ToolEventType;

    namespace Helpers
    {
        namespace
        {
            // Z of the outline's model translation; the capture quad uses 0.1.
            constexpr float s_outlineDepth = 2.0f;

            // The event type is not checked here, so the caller must limit it to key events or
            // other events it expects.
            bool IsPress(const ToolContext& context, Key first, Key second)
            {
                return context.pressed && (context.key == first || context.key == second);
            }

            bool IsLeftButton(const ToolContext& context, bool pressed)
            {
                return context.type == ToolEventType::MouseButton && context.pressed == pressed && context.leftButton;
            }

            bool IsSpace(const ToolContext& context, bool pressed)
            {
                return context.type == ToolEventType::Key && context.pressed == pressed && context.key == Key::Space;
            }
        }
    }

    bool SnippingTool::Start(ToolContext& context, Config config, Renderer::Renderer& renderer)
    {
        ORVIA_ASSERT(m_snipState == SnipState::Inactive, "Snipping tool is already active.");
        m_cropSnip = config.cropSnip;
        // A bitmap with pixels skips the screen grab; `window` is then unused.
        if (config.bitmap.GetSize() != 0)
        {
            m_capture = std::move(config.bitmap);
        }
        else if (!GetDisplayCapture(context, renderer, config.window))
        {
            ORVIA_LOG(System, Error, "Failed to get display capture.");
            return false;
        }
        // Setup sets the state to Active only on success, so a failure here leaves the tool
        // inactive.
        if (!Setup(context, renderer))
        {
            ORVIA_LOG(System, Error, "Failed to setup snipping tool.");
            return false;
        }
        return true;
    }

    void SnippingTool::Update(ToolContext& context, Renderer::Renderer& renderer)
    {
        if (m_snipState == SnipState::Inactive || context.type == ToolEventType::None)
        {
            return;
        }
        // Every key event passes through here, arrow keys included; ChangeMagnification returns
        // early unless it sees the wheel or a plus or minus key.
        if (context.type == ToolEventType::MouseWheel || context.type == ToolEventType::Key)
        {
            ChangeMagnification(context, renderer);
        }
        if (context.type == ToolEventType::Key && context.pressed)
        {
            DisplayPosition target = m_position;
            if (Helpers::IsPress(context, Key::W, Key::Up))
            {
                // The step is clamped to the display's edges; SetPosition later clamps it to the
                // shown capture.
                target.y = std::max(target.y - 1, 0);
            }
            else if (Helpers::IsPress(context, Key::A, Key::Left))
            {
                target.x = std::max(target.x - 1, 0);
            }
            else if (Helpers::IsPress(context, Key::S, Key::Down))
            {
                target.y = std::min(target.y + 1, m_displaySize.height - 1);
            }
            else if (Helpers::IsPress(context, Key::D, Key::Right))
            {
                target.x = std::min(target.x + 1, m_displaySize.width - 1);
            }
            // The tool's own position follows with the pointer's next move event.
            if (target != m_position)
            {
                MovePointer(context, target);
            }
        }
        // The mode handler runs after magnification and arrow keys on the same event.
        switch (m_snipMode)
        {
        case SnipMode::Rectangle: UpdateRectangleMode(context, renderer); break;
        case SnipMode::Polygon: UpdatePolygonMode(context, renderer); break;
        }
    }

    void SnippingTool::Stop(Renderer::Renderer& renderer)
    {
        if (m_snipState == SnipState::Inactive)
        {
            return;
        }
        switch (m_snipMode)
        {
        case SnipMode::Rectangle: DestroyRectangle(renderer); break;
        case SnipMode::Polygon: DestroyPolygon(renderer); break;
        }
        // The magnifier and the capture texture are shared by both modes and go after the mode's
        // own objects.
        DestroyMagnifier(renderer);
        DestroySnip(renderer);
        m_snipState = SnipState::Inactive;
        // These are restored so the next Start begins at the default factor and scale.
        m_magnification = 1;
        m_scale = 1.0f;
        m_displaySize = {};
    }

    void SnippingTool::ChangeMagnification(const ToolContext& context, Renderer::Renderer& renderer)
    {
        // A factor left at 0 means the event asked for no change.
        std::uint16_t factor = 0;
        if (context.wheelDelta > 0.0f || Helpers::IsPress(context, Key::Add, Key::OemPlus))
        {
            // The factor doubles up to the magnifier's width times the scale: with width 256 and
            // scale 1, 128 becomes 256, and 256 stays 256.
            const float cap = static_cast<float>(m_magnifierSize.width) * m_scale;
            factor = static_cast<std::uint16_t>(std::min(static_cast<float>(m_magnification * 2), cap));
        }
        else if (context.wheelDelta < 0.0f || Helpers::IsPress(context, Key::Subtract, Key::OemMinus))
        {
            // The factor halves but never drops below 2: 16 becomes 8, while 4 and 3 both become
            // 2.
            const float half = static_cast<float>(m_magnification) * 0.5f;
            factor = half <= 2.0f ? 2 : static_cast<std::uint16_t>(half);
        }
        else
        {
            return;
        }
        // A capture 32 times the display's size would cap the factor below 2; the region's size
        // divides by it, so such a request keeps the factor.
        if (factor >= 2)
        {
            ChangeMagnifier(renderer, factor);
        }
        // The magnifier is redrawn even when the factor is kept.
        UpdateMagnifier(renderer);
    }

    void SnippingTool::ActivateRectangleMode(Renderer::Renderer& renderer)
    {
        // Polygon objects go first so that only one mode's objects exist at a time.
        DestroyPolygon(renderer);
        CreateRectangle(renderer);
        m_snipState = SnipState::Active;
        m_snipMode = SnipMode::Rectangle;
    }

    void SnippingTool::CreateRectangle(Renderer::Renderer& renderer)
    {
        CreateOutline(renderer);
    }

    void SnippingTool::ResetRectangle(Renderer::Renderer& renderer)
    {
        // The outline object is kept and only hidden, so the next selection reuses its id.
        CollapseOutline(renderer);
        m_rectangleModeData = {};
        m_snipState = SnipState::Active;
    }

    void SnippingTool::DestroyRectangle(Renderer::Renderer& renderer)
    {
        DestroyOutline(renderer);
        m_rectangleModeData = {};
    }

    void SnippingTool::UpdateRectangleMode(ToolContext& context, Renderer::Renderer& renderer)
    {
        // While no selection is in progress, moves only refresh the magnifier.
        if (m_snipState == SnipState::Active)
        {
            if (Helpers::IsSpace(context, true) || Helpers::IsLeftButton(context, true))
            {
                BeginRectangle();
            }
            else if (context.type == ToolEventType::MouseMove && FollowPointer(context))
            {
                UpdateMagnifier(renderer);
            }
            return;
        }
        if (Helpers::IsSpace(context, false) || Helpers::IsLeftButton(context, false))
        {
            FinishRectangle(renderer);
        }
        else if (context.type == ToolEventType::MouseButton && !context.pressed)
        {
            ResetRectangle(renderer);
        }
        else if (context.type == ToolEventType::MouseMove && FollowPointer(context))
        {
            RedrawRectangle(renderer);
            UpdateMagnifier(renderer);
        }
    }

    // A selection begun with the mouse may end with Space, and the other way round.
    void SnippingTool::BeginRectangle()
    {
        // Clearing the selection means a release before any move has zero size, which
        // FinishRectangle ignores.
        m_rectangleModeData.rectangle = {};
        m_rectangleModeData.start = {static_cast<std::uint16_t>(m_position.x), static_cast<std::uint16_t>(m_position.y)};
        m_snipState = SnipState::Selecting;
    }

    // The outline runs one pixel outside the selection on every side.
    void SnippingTool::RedrawRectangle(Renderer::Renderer& renderer)
    {
        // Without the line object the stored selection is left as it was.
        Renderer::LineData* line = renderer.m_lineRenderer.GetLineData(m_outlineLineId);
        if (line == nullptr)
        {
            return;
        }
        const int x = static_cast<std::uint16_t>(m_position.x);
        const int y = static_cast<std::uint16_t>(m_position.y);
        const int startX = m_rectangleModeData.start.x;
        const int startY = m_rectangleModeData.start.y;
        RectangleModeData::Selection& selection = m_rectangleModeData.rectangle;
        selection.left = static_cast<std::uint16_t>(std::min(startX, x));
        selection.top = static_cast<std::uint16_t>(std::min(startY, y));
        // Corners may be dragged in any direction: a start of 10 and a pointer at 4 give left 4
        // and width 6.
        selection.width = static_cast<std::uint16_t>(std::abs(x - startX));
        selection.height = static_cast<std::uint16_t>(std::abs(y - startY));

        const float left = static_cast<float>(std::max(selection.left - 1, 0));
        // The renderer counts y up from the bottom edge: with a display height of 1080 and a lower
        // corner on row 500, the outline's bottom is 1080 - 500 - 1 = 579.
        const float bottom = static_cast<float>(std::max(m_displaySize.height - std::max(y, startY) - 1, 0));
        line->model = glm::translate(glm::mat4(1.0f), glm::vec3(left, bottom, Helpers::s_outlineDepth));
        line->color = s_outlineColor;
        // Two is added to each side length so the outline encloses the selection one pixel out on
        // both ends.
        renderer.m_lineRenderer.Update(
            m_outlineLineId, Renderer::LineRenderer::GetRectanglePoints(static_cast<std::uint16_t>(selection.width + 2),
                                                                        static_cast<std::uint16_t>(selection.height + 2),
                                                                        1.0f));
    }

    void SnippingTool::FinishRectangle(Renderer::Renderer& renderer)
    {
        const RectangleModeData::Selection& selection = m_rectangleModeData.rectangle;
        // Display pixels become capture pixels by dividing by the scale: a width of 100 at scale
        // 0.5 is 200. A drag along a single row or column also gives zero here.
        const auto width = static_cast<std::int32_t>(static_cast<float>(selection.width) / m_scale);
        const auto height = static_cast<std::int32_t>(static_cast<float>(selection.height) / m_scale);
        // A click without a drag selects nothing: the selection goes on until the next release.
        if (width * height <= 0)
        {
            return;
        }
        const auto left = static_cast<std::uint16_t>(ConvertDisplayToSnipX(selection.left));
        const auto top = static_cast<std::uint16_t>(ConvertDisplayToSnipY(selection.top));
        // Right and bottom are left + width and top + height, unless the corner sits on the last
        // shown column or row, which takes in the capture's full extent.
        const std::int32_t right =
            TakeLastColumnIn(static_cast<std::uint16_t>(selection.left + selection.width), left + width);
        const std::int32_t bottom =
            TakeLastRowIn(static_cast<std::uint16_t>(selection.top + selection.height), top + height);
        System::Math::Rectangle rectangle{left, top, right, bottom};
        // Without a callback there is nowhere to deliver, so the tool ends.
        if (!m_snipCallback)
        {
            Stop(renderer);
            return;
        }
        Multimedia::Bitmap snip;
        // Without cropping, `snip` stays an empty bitmap.
        if (m_cropSnip)
        {
            snip = m_capture.GetSubBitmap(left, top, static_cast<std::uint16_t>(right - left),
                                          static_cast<std::uint16_t>(bottom - top));
        }
        // Every pointer refers to a local or a member and is valid only during the callback;
        // `points` is null because this is a rectangle.
        Result result{m_creationTime, &m_capture, &snip, &rectangle, nullptr};
        Deliver(result, renderer);
    }

    void SnippingTool::Deliver(Result& result, Renderer::Renderer& renderer)
    {
        // A true answer asks for a reset for the next selection, and false asks for a stop.
        const bool reset = m_snipCallback(result);
        // A callback that stopped the tool itself leaves nothing to reset.
        if (m_snipState == SnipState::Inactive)
        {
            return;
        }
        if (!reset)
        {
            Stop(renderer);
        }
        else if (m_snipMode == SnipMode::Rectangle)
        {
            ResetRectangle(renderer);
        }
        else
        {
            ResetPolygon(renderer);
        }
    }

    void SnippingTool::CreateOutline(Renderer::Renderer& renderer)
    {
        // The outline is created once as a 1 x 1 placeholder and reused across resets and mode
        // switches.
        if (m_outlineLineId == 0)
        {
            m_outlineLineId = renderer.m_lineRenderer.Add(Renderer::LineRenderer::GetRectanglePoints(1, 1, 1.0f));
        }
        // Thickness and colour are set again each time, whether or not the line is new.
        if (Renderer::LineData* line = renderer.m_lineRenderer.GetLineData(m_outlineLineId))
        {
            line->thickness = 1.0f;
            line->color = s_outlineColor;
        }
    }

    // A model of zero scale collapses the outline to a point, which hides it.
    void SnippingTool::CollapseOutline(Renderer::Renderer& renderer)
    {
        if (Renderer::LineData* line = renderer.m_lineRenderer.GetLineData(m_outlineLineId))
        {
            line->model = glm::mat4(0.0f);
            // Keeping w at 1 leaves transformed points finite; an all-zero matrix would give w =
            // 0.
            line->model[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }

    void SnippingTool::DestroyOutline(Renderer::Renderer& renderer)
    {
        // Id 0 means no outline, so resetting it makes a repeated destroy do nothing.
        if (m_outlineLineId != 0)
        {
            renderer.m_lineRenderer.Remove(m_outlineLineId);
            m_outlineLineId = 0;
        }
    }
}
