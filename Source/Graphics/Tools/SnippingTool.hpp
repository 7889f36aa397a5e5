#pragma once

#include "Graphics/Renderer/LineData.hpp"
#include "Graphics/Renderer/TextData.hpp"
#include "Graphics/Renderer/TextureRenderer.hpp"
#include "Multimedia/Bitmap.hpp"
#include "System/Device/Mouse/Position.hpp"
#include "System/Math/Coordinate2.hpp"
#include "System/Math/Rectangle.hpp"
#include "System/Math/Size2.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/vec4.hpp>

namespace Orvia::System::Desktop
{
    class Window;
}
namespace Orvia::System::Tools
{
    struct ToolContext;
}
namespace Orvia::Graphics::Renderer
{
    class Renderer;
}

namespace Orvia::Graphics::Tools
{
    // The interactive selection tool of the snipping program. Started on one display, it shows
    // a capture of it dimmed, follows the pointer with two guide lines and a magnifier, and
    // lets the user draw a rectangle with the left button or the Space key. Every finished
    // selection goes to `m_snipCallback`, whose answer resets the tool (true) or stops it.
    // The tool only creates, changes and removes objects of the renderer it is handed; the
    // owner renders the frames. Main thread only.
    //
    // Positions are kept in display pixels (from the display's top-left corner, y down); the
    // renderer counts from the bottom-left corner with y up, so every placement flips y.
    class SnippingTool
    {
    public:
        struct Config
        {
            // Cut each selection out of the capture into the result's snip.
            bool cropSnip = false;
            // Hidden while the screen is captured; may be null.
            System::Desktop::Window* window = nullptr;
            // Used instead of a screen capture when it holds pixels; moved into the tool.
            Multimedia::Bitmap bitmap;
        };

        // One finished selection. Every pointer is valid only during the callback.
        struct Result
        {
            // When the tool was set up: the same for every selection of one start.
            std::chrono::system_clock::time_point creationTime;
            // The whole capture, owned by the tool.
            const Multimedia::Bitmap* capture = nullptr;
            // The cut-out selection; empty when the tool does not crop.
            Multimedia::Bitmap* snip = nullptr;
            // The selection in capture pixels; right and bottom are exclusive.
            System::Math::Rectangle* rectangle = nullptr;
            // Polygon vertices relative to the rectangle's top-left corner; null for a rectangle.
            const std::vector<System::Math::Coordinate2>* points = nullptr;
        };

        enum class SnipState : std::uint8_t
        {
            Inactive = 0,
            // Running, no selection in progress.
            Active = 1,
            Selecting = 2,
        };

        enum class SnipMode : std::uint8_t
        {
            Rectangle = 0,
            Polygon = 1,
        };

        using SnipCallback = std::function<bool(Result&)>;
        using DisplayPosition = System::Device::Mouse::Position<System::Device::Mouse::CoordinateSystem::DisplayRelative>;

        // Captures the context's display (or takes the config's bitmap) and shows it. A running
        // tool is a broken invariant. A failed capture (no grab, an empty one, no memory for it)
        // is logged and leaves the tool inactive. True when the tool runs.
        bool Start(System::Tools::ToolContext& context, Config config, Renderer::Renderer& renderer);
        // Handles one input event; nothing while inactive.
        void Update(System::Tools::ToolContext& context, Renderer::Renderer& renderer);
        // Ends the run and removes every renderer object of the tool; nothing while inactive.
        void Stop(Renderer::Renderer& renderer);
        bool IsActive() const { return m_snipState != SnipState::Inactive; }

        System::Math::Size2 GetMagnifierSize() const;
        // Stores a display position, clamped to the capture as shown (both limits inclusive).
        void SetPosition(DisplayPosition position);

        // Switches to placing the vertices of a polygon, one release at a time.
        void ActivatePolygonMode(Renderer::Renderer& renderer);

        // Set by the owner before Start.
        SnipCallback m_snipCallback;

    private:
        // The selection's outline, in either mode.
        static constexpr glm::vec4 s_outlineColor{141.0f / 255.0f, 65.0f / 255.0f, 184.0f / 255.0f, 1.0f};

        struct Size
        {
            std::uint16_t width = 0;
            std::uint16_t height = 0;
        };

        struct RectangleModeData
        {
            struct Start
            {
                std::uint16_t x = 0;
                std::uint16_t y = 0;
            };
            struct Selection
            {
                std::uint16_t left = 0;
                std::uint16_t top = 0;
                std::uint16_t width = 0;
                std::uint16_t height = 0;
            };
            Start start;
            Selection rectangle;
        };

        struct PolygonModeData
        {
            std::vector<System::Math::Coordinate2> points;
        };

        // Capture and setup.
        bool GetDisplayCapture(System::Tools::ToolContext& context, Renderer::Renderer& renderer,
                               System::Desktop::Window* window);
        bool Setup(System::Tools::ToolContext& context, Renderer::Renderer& renderer);
        bool CreateSnip(Renderer::Renderer& renderer);
        void DestroySnip(Renderer::Renderer& renderer);

        // Coordinates: display pixels, texture pixels (display pixels from the shown capture's
        // top-left corner) and capture pixels.
        DisplayPosition ConvertRootToDisplay(const System::Tools::ToolContext& context) const;
        std::int32_t ConvertDisplayToTextureX(std::uint16_t x) const;
        std::int32_t ConvertDisplayToTextureY(std::uint16_t y) const;
        std::int32_t ConvertDisplayToSnipX(std::uint16_t x) const;
        std::int32_t ConvertDisplayToSnipY(std::uint16_t y) const;
        // The selection's right (bottom) edge in capture pixels for its right (bottom) display
        // corner: the capture's width (height) when that corner is on the last display column
        // (row) that shows any of the capture, or beyond it; `edge` otherwise.
        std::int32_t TakeLastColumnIn(std::uint16_t x, std::int32_t edge) const;
        std::int32_t TakeLastRowIn(std::uint16_t y, std::int32_t edge) const;
        void MovePointer(const System::Tools::ToolContext& context, DisplayPosition position) const;
        // True when the event moved the tool's position.
        bool FollowPointer(const System::Tools::ToolContext& context);

        // Magnifier.
        void CreateMagnifier(Renderer::Renderer& renderer);
        void UpdateMagnifier(Renderer::Renderer& renderer);
        void ChangeMagnifier(Renderer::Renderer& renderer, std::uint16_t magnification);
        void DestroyMagnifier(Renderer::Renderer& renderer);
        Multimedia::Bitmap GetMagnifierRegion(std::int32_t x, std::int32_t y) const;
        void ChangeMagnification(const System::Tools::ToolContext& context, Renderer::Renderer& renderer);

        // Rectangle mode.
        void ActivateRectangleMode(Renderer::Renderer& renderer);
        void CreateRectangle(Renderer::Renderer& renderer);
        void ResetRectangle(Renderer::Renderer& renderer);
        void DestroyRectangle(Renderer::Renderer& renderer);
        void UpdateRectangleMode(System::Tools::ToolContext& context, Renderer::Renderer& renderer);
        void BeginRectangle();
        void RedrawRectangle(Renderer::Renderer& renderer);
        void FinishRectangle(Renderer::Renderer& renderer);

        // Polygon mode.
        void CreatePolygon(Renderer::Renderer& renderer);
        void ResetPolygon(Renderer::Renderer& renderer);
        void DestroyPolygon(Renderer::Renderer& renderer);
        void UpdatePolygonMode(System::Tools::ToolContext& context, Renderer::Renderer& renderer);
        void PlaceVertex(Renderer::Renderer& renderer);
        void RemoveVertex(Renderer::Renderer& renderer);
        void ClosePolygon(Renderer::Renderer& renderer);
        void RedrawPolygon(Renderer::Renderer& renderer);

        // Both modes share the one outline.
        void CreateOutline(Renderer::Renderer& renderer);
        void CollapseOutline(Renderer::Renderer& renderer);
        void DestroyOutline(Renderer::Renderer& renderer);
        // Hands the selection to the callback, then resets the tool or stops it.
        void Deliver(Result& result, Renderer::Renderer& renderer);

        SnipState m_snipState = SnipState::Inactive;
        SnipMode m_snipMode = SnipMode::Rectangle;
        bool m_cropSnip = false;
        Size m_displaySize;
        std::uint16_t m_magnification = 1;
        Size m_magnifierSize{256, 256};
        Size m_regionSize{256, 256};
        std::chrono::system_clock::time_point m_creationTime{};
        Multimedia::Bitmap m_capture;

        Renderer::TextureId m_snipTextureId = 0;
        Renderer::LineId m_outlineLineId = 0;
        Renderer::TextureId m_magnifierTextureId = 0;
        Renderer::LineId m_horizontalGuideLineId = 0;
        Renderer::LineId m_verticalGuideLineId = 0;
        Renderer::LineId m_horizontalCrossLineId = 0;
        Renderer::LineId m_verticalCrossLineId = 0;
        Renderer::TextId m_coordinatesTextId = 0;
        Renderer::TextId m_magnificationTextId = 0;

        DisplayPosition m_position;
        float m_scale = 1.0f;
        RectangleModeData m_rectangleModeData;
        PolygonModeData m_polygonModeData;
    };
}
