#include "Graphics/Tools/SnippingTool.hpp"

#include "Graphics/Renderer/Renderer.hpp"
#include "System/Device/Display/CaptureContext.hpp"
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Device/Mouse/Mouse.hpp"
#include "System/Runtime/ApplicationAccess.hpp"
#include "System/Tools/ToolContext.hpp"

#include <algorithm>
#include <cmath>

namespace Orvia::Graphics::Tools
{
    using System::Device::Display::DisplayInfo;
    using System::Tools::ToolContext;

    namespace Helpers
    {
        namespace
        {
            constexpr float s_captureDepth = 0.1f;
            constexpr glm::vec4 s_captureColor{0.5f, 0.5f, 0.5f, 1.0f};
            constexpr std::uint16_t s_firstMagnification = 4;

            const DisplayInfo* FindDisplay(System::Device::Display::DisplayID id)
            {
                return System::Runtime::GetApplicationDisplaySystem().GetDisplayInfo(id);
            }

            // Where the display lies in the root window: a virtual display's place is an offset
            // inside its parent.
            System::Math::Coordinate2 GetDisplayOrigin(const DisplayInfo& display)
            {
                System::Math::Coordinate2 origin{display.x, display.y};
                if (display.parentId != System::Device::Display::NoDisplayID)
                {
                    if (const DisplayInfo* parent = FindDisplay(display.parentId))
                    {
                        origin.x += parent->x;
                        origin.y += parent->y;
                    }
                }
                return origin;
            }

            // The largest magnifier of 32 * 2^n pixels that stays below an eighth of the height.
            std::uint16_t ChooseMagnifierSize(std::uint16_t displayHeight)
            {
                std::uint16_t size = 32;
                while (size < displayHeight / 8)
                {
                    size = static_cast<std::uint16_t>(size * 2);
                }
                return size;
            }

            // The largest power of two, at most 1, at which the capture fits onto the display.
            float ChooseScale(float displayWidth, float displayHeight, float captureWidth, float captureHeight)
            {
                const float fit = std::min(displayWidth / captureWidth, displayHeight / captureHeight);
                float scale = 1.0f;
                while (scale > fit)
                {
                    scale *= 0.5f;
                }
                return scale;
            }

            // The shown capture's top-left corner on the display, in one axis.
            std::int32_t GetOffset(std::uint16_t displayExtent, std::uint16_t captureExtent, float scale)
            {
                const auto halfCapture = static_cast<std::uint16_t>(static_cast<float>(captureExtent) * scale * 0.5f);
                return std::max(displayExtent / 2 - halfCapture, 0);
            }

            // The last display column (row) that shows any of the capture, in one axis. Reduced,
            // the capture may end inside a display pixel, which then shows its last pixels in
            // part. Placed from the centre, a shown extent less than a pixel short of an even
            // display's ends past the display, whose own last pixel is then the last one.
            std::int32_t GetLastShown(std::uint16_t displayExtent, std::uint16_t captureExtent, float scale)
            {
                const auto shown = static_cast<std::int32_t>(std::ceil(static_cast<float>(captureExtent) * scale));
                return std::min(GetOffset(displayExtent, captureExtent, scale) + shown - 1, displayExtent - 1);
            }
        }
    }

    bool SnippingTool::GetDisplayCapture(ToolContext& context, Renderer::Renderer&, System::Desktop::Window* window)
    {
        const DisplayInfo* display = Helpers::FindDisplay(context.displayId);
        if (display == nullptr)
        {
            return false;
        }
        System::Device::Display::CaptureContext capture;
        const System::Math::Rectangle region{display->x, display->y, display->x + display->width,
                                             display->y + display->height};
        if (!capture.Initialize(display->id, region))
        {
            return false;
        }
        capture.m_excludedWindow = window;

        // The grab is converted straight into the capture's own, uninitialised storage. A grab
        // that failed never calls back, and storage that cannot be had refuses the pixels: the
        // capture then stays empty, which is a failed capture.
        m_capture.Release();
        capture.Capture([this](std::uint16_t width, std::uint16_t height, std::uint64_t) {
            if (!m_capture.SetSize(width, height, 32))
            {
                return System::Device::Display::Buffer<unsigned char>();
            }
            return System::Device::Display::Buffer<unsigned char>(m_capture.GetData(), m_capture.GetSize());
        });
        return m_capture.GetSize() != 0;
    }

    bool SnippingTool::Setup(ToolContext& context, Renderer::Renderer& renderer)
    {
        m_creationTime = std::chrono::system_clock::now();
        m_displaySize = {static_cast<std::uint16_t>(renderer.m_viewport.x),
                         static_cast<std::uint16_t>(renderer.m_viewport.y)};
        // Every placement divides by the display's size: a renderer that was never sized has none.
        if (m_displaySize.width == 0 || m_displaySize.height == 0)
        {
            return false;
        }
        const std::uint16_t magnifierSize = Helpers::ChooseMagnifierSize(m_displaySize.height);
        m_magnifierSize = {magnifierSize, magnifierSize};
        m_scale = Helpers::ChooseScale(m_displaySize.width, m_displaySize.height, m_capture.GetWidth(),
                                       m_capture.GetHeight());
        SetPosition(ConvertRootToDisplay(context));

        CreateSnip(renderer);
        ActivateRectangleMode(renderer);
        ChangeMagnifier(renderer, Helpers::s_firstMagnification);
        UpdateMagnifier(renderer);
        m_snipState = SnipState::Active;
        return true;
    }

    bool SnippingTool::CreateSnip(Renderer::Renderer& renderer)
    {
        Renderer::TextureRenderer& textures = renderer.m_textureRenderer;
        // A capture that fits is shown pixel for pixel and never needs the smaller levels.
        const Renderer::TextureScaling scaling =
            m_scale < 1.0f ? Renderer::TextureScaling::MayShrink : Renderer::TextureScaling::NeverShrinks;
        // Uploaded as it is, rows top to bottom: the texture is told so instead of being turned.
        if (m_snipTextureId == 0)
        {
            m_snipTextureId = textures.AddBitmap(m_capture, renderer, scaling);
        }
        else if (!textures.UpdateBitmap(m_snipTextureId, m_capture, renderer))
        {
            DestroySnip(renderer);
            m_snipTextureId = textures.AddBitmap(m_capture, renderer, scaling);
        }
        Renderer::TextureData* texture = textures.GetTextureData(m_snipTextureId);
        if (texture == nullptr)
        {
            return false;
        }
        // The texture's centred unit quad, scaled to the shown size, starts at the whole pixel
        // where a selection takes the capture's first pixel. Centred on the display instead, an
        // odd width or height would lie on half pixels and show each pixel next to the one a
        // selection takes.
        const float shownWidth = static_cast<float>(m_capture.GetWidth()) * m_scale;
        const float shownHeight = static_cast<float>(m_capture.GetHeight()) * m_scale;
        const auto left =
            static_cast<float>(Helpers::GetOffset(m_displaySize.width, m_capture.GetWidth(), m_scale));
        const auto top =
            static_cast<float>(Helpers::GetOffset(m_displaySize.height, m_capture.GetHeight(), m_scale));
        texture->model = glm::mat4(1.0f);
        texture->model[0][0] = shownWidth;
        texture->model[1][1] = shownHeight;
        texture->model[3] = glm::vec4(left + shownWidth / 2.0f,
                                      static_cast<float>(m_displaySize.height) - top - shownHeight / 2.0f,
                                      Helpers::s_captureDepth, 1.0f);
        texture->color = Helpers::s_captureColor;
        texture->firstRowOnTop = true;
        return true;
    }

    void SnippingTool::DestroySnip(Renderer::Renderer& renderer)
    {
        if (m_snipTextureId != 0)
        {
            renderer.m_textureRenderer.Remove(m_snipTextureId);
            m_snipTextureId = 0;
        }
    }

    SnippingTool::DisplayPosition SnippingTool::ConvertRootToDisplay(const ToolContext& context) const
    {
        DisplayPosition position{context.position.x, context.position.y};
        if (const DisplayInfo* display = Helpers::FindDisplay(context.displayId))
        {
            const System::Math::Coordinate2 origin = Helpers::GetDisplayOrigin(*display);
            position.x -= origin.x;
            position.y -= origin.y;
        }
        return position;
    }

    // Arrow keys warp the pointer; the tool follows with the move event that comes of it.
    void SnippingTool::MovePointer(const ToolContext& context, DisplayPosition position) const
    {
        System::Device::Mouse::AbsolutePosition target{position.x, position.y};
        if (const DisplayInfo* display = Helpers::FindDisplay(context.displayId))
        {
            const System::Math::Coordinate2 origin = Helpers::GetDisplayOrigin(*display);
            target.x += origin.x;
            target.y += origin.y;
        }
        System::Device::Mouse::Mouse::SetPosition(target);
    }

    bool SnippingTool::FollowPointer(const ToolContext& context)
    {
        const DisplayPosition position = ConvertRootToDisplay(context);
        if (position == m_position)
        {
            return false;
        }
        SetPosition(position);
        return true;
    }

    std::int32_t SnippingTool::ConvertDisplayToTextureX(std::uint16_t x) const
    {
        return x - Helpers::GetOffset(m_displaySize.width, m_capture.GetWidth(), m_scale);
    }

    std::int32_t SnippingTool::ConvertDisplayToTextureY(std::uint16_t y) const
    {
        return y - Helpers::GetOffset(m_displaySize.height, m_capture.GetHeight(), m_scale);
    }

    std::int32_t SnippingTool::ConvertDisplayToSnipX(std::uint16_t x) const
    {
        return static_cast<std::int32_t>(static_cast<std::uint16_t>(ConvertDisplayToTextureX(x)) / m_scale);
    }

    std::int32_t SnippingTool::ConvertDisplayToSnipY(std::uint16_t y) const
    {
        return static_cast<std::int32_t>(static_cast<std::uint16_t>(ConvertDisplayToTextureY(y)) / m_scale);
    }

    // A selection's right edge is exclusive, and the pointer stops on the last column that
    // shows any of the capture: only a corner there can take the capture's last column in.
    std::int32_t SnippingTool::TakeLastColumnIn(std::uint16_t x, std::int32_t edge) const
    {
        const std::int32_t last = Helpers::GetLastShown(m_displaySize.width, m_capture.GetWidth(), m_scale);
        return x >= last ? m_capture.GetWidth() : edge;
    }

    std::int32_t SnippingTool::TakeLastRowIn(std::uint16_t y, std::int32_t edge) const
    {
        const std::int32_t last = Helpers::GetLastShown(m_displaySize.height, m_capture.GetHeight(), m_scale);
        return y >= last ? m_capture.GetHeight() : edge;
    }

    // The centre plus half the shown extent is one beyond the last shown pixel where that
    // extent is even, as the pointer has always been allowed. Where a reduced capture's shown
    // extent is not whole, its last pixels lie past that limit, in a column or row that the
    // pointer must reach for a selection to take them. A capture shown on a single column or
    // row has both limits there: the pointer may go one beyond it, as beyond an even extent, or
    // every selection across it would be as narrow as a click.
    void SnippingTool::SetPosition(DisplayPosition position)
    {
        const auto halfWidth = static_cast<std::int32_t>(static_cast<float>(m_capture.GetWidth()) * m_scale * 0.5f);
        const auto halfHeight = static_cast<std::int32_t>(static_cast<float>(m_capture.GetHeight()) * m_scale * 0.5f);
        const std::int32_t left = m_displaySize.width / 2 - halfWidth;
        const std::int32_t top = m_displaySize.height / 2 - halfHeight;
        const std::int32_t right = std::max({m_displaySize.width / 2 + halfWidth, left + 1,
                                             Helpers::GetLastShown(m_displaySize.width, m_capture.GetWidth(), m_scale)});
        const std::int32_t bottom =
            std::max({m_displaySize.height / 2 + halfHeight, top + 1,
                      Helpers::GetLastShown(m_displaySize.height, m_capture.GetHeight(), m_scale)});
        m_position.x = std::min(std::max(position.x, left), right);
        m_position.y = std::min(std::max(position.y, top), bottom);
    }

    System::Math::Size2 SnippingTool::GetMagnifierSize() const
    {
        return {m_magnifierSize.width, m_magnifierSize.height};
    }
}
