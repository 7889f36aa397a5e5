#pragma once

#include "Graphics/Tools/SnippingTool.hpp"

#include "Graphics/Renderer/Renderer.hpp"
#include "Multimedia/Bitmap.hpp"
#include "System/Desktop/NativeWindow.hpp"
#include "System/Desktop/Window.hpp"
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Tools/ToolContext.hpp"

#include "Graphics/OpenGl/GLWindowFixture.hpp"
#include "Support/ApplicationDisplay.hpp"
#include "Support/Colour.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/TestBitmap.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Orvia::Graphics::Tools
{
    using System::Device::Keyboard::Key;
    using System::Math::Coordinate2;
    using System::Math::Rectangle;
    using System::Tools::ToolContext;
    using System::Tools::ToolEventType;

    using Tests::Near;
    using Tests::Opaque;
    using Tests::Rgba;
    using Tests::Scaled;

    // The colour of the test pattern's pixel (x, y): every pixel of a small neighbourhood
    // differs, and the rows differ from the columns.
    inline Rgba PatternColour(int x, int y)
    {
        return Opaque((x * 7 + y * 3) % 200 + 40, (y * 11) % 200 + 40, (x * 13) % 200 + 40);
    }

    // A 32-bit bitmap of the test pattern.
    inline Multimedia::Bitmap Pattern(std::uint16_t width, std::uint16_t height)
    {
        return Tests::MakeBitmapOfColours(width, height, 32, PatternColour);
    }

    inline Rgba PixelOf(const Multimedia::Bitmap& bitmap, int x, int y)
    {
        const std::uint8_t* pixel =
            bitmap.GetData() + std::size_t(y) * bitmap.GetLineWidth() + std::size_t(x) * bitmap.GetBytesPerPixel();
        return Opaque(pixel[2], pixel[1], pixel[0]);
    }

    // What the callback was handed, copied while its pointers were valid.
    struct Selection
    {
        std::chrono::system_clock::time_point creationTime;
        const Multimedia::Bitmap* capture = nullptr;
        std::uint16_t captureWidth = 0;
        std::uint16_t captureHeight = 0;
        Rectangle rectangle;
        std::uint16_t snipWidth = 0;
        std::uint16_t snipHeight = 0;
        std::uint64_t snipSize = 0;
        // The snip's pixels, as colours, row by row.
        std::vector<Rgba> snip;
        std::optional<std::vector<Coordinate2>> points;
    };

    // The ids the tool's objects get, from the renderers' counters before its start: the
    // capture's texture, then the outline, then the magnifier's texture, lines and texts.
    struct ObjectIds
    {
        explicit ObjectIds(int textureBase = Renderer::TextureRenderer::s_lastTextureId,
                           int lineBase = Renderer::LineRenderer::s_lastLineId,
                           int textBase = Renderer::TextRenderer::s_lastTextId)
            : snip(static_cast<Renderer::TextureId>(textureBase + 1)),
              magnifier(static_cast<Renderer::TextureId>(textureBase + 2)),
              outline(static_cast<Renderer::LineId>(lineBase + 1)),
              horizontalGuide(static_cast<Renderer::LineId>(lineBase + 2)),
              verticalGuide(static_cast<Renderer::LineId>(lineBase + 3)),
              horizontalCross(static_cast<Renderer::LineId>(lineBase + 4)),
              verticalCross(static_cast<Renderer::LineId>(lineBase + 5)),
              coordinates(static_cast<Renderer::TextId>(textBase + 1)),
              magnification(static_cast<Renderer::TextId>(textBase + 2))
        {
        }

        Renderer::TextureId snip;
        Renderer::TextureId magnifier;
        Renderer::LineId outline;
        Renderer::LineId horizontalGuide;
        Renderer::LineId verticalGuide;
        Renderer::LineId horizontalCross;
        Renderer::LineId verticalCross;
        Renderer::TextId coordinates;
        Renderer::TextId magnification;
    };

    // The snipping tool on its own server's display: the display cache, the overlay window
    // over the display (one pixel above it and one taller) and the renderer on it, sized to the
    // display. Events are handed to the tool as the snipping program builds them; positions are
    // given in display pixels and sent in root-window pixels.
    class SnippingToolTest : public Tests::DisplaySystemTest
    {
    protected:
        void StartDisplay(const Tests::XServerOptions& options = {}, bool twoMonitors = false)
        {
            Start(Tests::WithOpenGl(options));
            if (twoMonitors)
            {
                // The display cache makes the monitor under the pointer the active one.
                m_server->SetTwoMonitors();
                XWarpPointer(m_display, 0, DefaultRootWindow(m_display), 0, 0, 0, 0, 2880, 540);
                XSync(m_display, False);
            }
            System::Device::Display::DisplayCache& cache = Initialize();
            m_displayId = cache.GetDefaultDisplay();
            const System::Device::Display::DisplayInfo* display = cache.GetDisplayInfo(m_displayId);
            ASSERT_NE(display, nullptr);
            m_displayInfo = *display;
            m_window = std::make_unique<System::Desktop::Window>(
                nullptr, "Orvia::Snipping", Coordinate2{display->x, display->y - 1},
                System::Math::Size2{display->width, display->height + 1u}, System::Desktop::Window::Style{3});
            ASSERT_TRUE(m_window->Create());
            ASSERT_TRUE(m_renderer.Initialize(Native(), "Orvia::Snipping"));
            m_renderer.Resize(Native(), display->width, display->height);
            m_window->Show();
            m_tool.m_snipCallback = [this](SnippingTool::Result& result) {
                Record(result);
                return m_answer;
            };
        }

        void TearDown() override
        {
            if (m_window)
            {
                m_tool.Stop(m_renderer);
                m_renderer.Destroy(Native());
                m_window.reset();
            }
            DisplaySystemTest::TearDown();
        }

        std::uint64_t Native() const { return m_window->GetNativeHandle(); }

        // Starts the tool on `bitmap` (a screen capture when it is empty) with the pointer at
        // (x, y) of the display.
        void StartTool(Multimedia::Bitmap bitmap, int x, int y, bool crop = true,
                       System::Desktop::Window* hidden = nullptr)
        {
            m_ids = ObjectIds();
            ToolContext context = Event(ToolEventType::MouseMove);
            context.position = {x + m_displayInfo.x, y + m_displayInfo.y};
            SnippingTool::Config config;
            config.cropSnip = crop;
            config.window = hidden;
            config.bitmap = std::move(bitmap);
            m_tool.Start(context, std::move(config), m_renderer);
        }

        // A context as the snipping program starts each one.
        ToolContext Event(ToolEventType type) const
        {
            ToolContext context;
            context.type = type;
            context.displayId = m_displayId;
            context.position = {0, 0};
            context.leftButton = true;
            context.pressed = true;
            context.key = Key::Undefined;
            context.wheelDelta = 0.0f;
            return context;
        }

        void Send(ToolContext context) { m_tool.Update(context, m_renderer); }

        void Move(int x, int y)
        {
            ToolContext context = Event(ToolEventType::MouseMove);
            context.position = {x + m_displayInfo.x, y + m_displayInfo.y};
            Send(context);
        }

        void Button(bool pressed, bool left = true)
        {
            ToolContext context = Event(ToolEventType::MouseButton);
            context.leftButton = left;
            context.pressed = pressed;
            Send(context);
        }

        void KeyEvent(Key key, bool pressed)
        {
            ToolContext context = Event(ToolEventType::Key);
            context.key = key;
            context.pressed = pressed;
            Send(context);
        }

        void Tap(Key key)
        {
            KeyEvent(key, true);
            KeyEvent(key, false);
        }

        void Wheel(float delta)
        {
            ToolContext context = Event(ToolEventType::MouseWheel);
            context.wheelDelta = delta;
            Send(context);
        }

        // Presses the left button at the first point and releases it at the second.
        void Drag(int fromX, int fromY, int toX, int toY)
        {
            Move(fromX, fromY);
            Button(true);
            Move(toX, toY);
            Button(false);
        }

        // Releases the left button at (x, y): a polygon's vertex.
        void Place(int x, int y)
        {
            Move(x, y);
            Button(true);
            Button(false);
        }

        void Record(SnippingTool::Result& result)
        {
            Selection& selection = m_selections.emplace_back();
            selection.creationTime = result.creationTime;
            selection.capture = result.capture;
            selection.captureWidth = result.capture->GetWidth();
            selection.captureHeight = result.capture->GetHeight();
            selection.rectangle = *result.rectangle;
            selection.snipWidth = result.snip->GetWidth();
            selection.snipHeight = result.snip->GetHeight();
            selection.snipSize = result.snip->GetSize();
            selection.snip.reserve(std::size_t(result.snip->GetWidth()) * result.snip->GetHeight());
            for (int y = 0; y < result.snip->GetHeight(); ++y)
            {
                for (int x = 0; x < result.snip->GetWidth(); ++x)
                {
                    selection.snip.push_back(PixelOf(*result.snip, x, y));
                }
            }
            if (result.points != nullptr)
            {
                selection.points = *result.points;
            }
        }

        // Renders a frame; the window then shows it.
        void Render()
        {
            m_renderer.Render(Native());
            XSync(m_display, False);
        }

        // The rendered pixel at (x, y) of the display, read back from the window.
        Rgba Shown(int x, int y)
        {
            const auto window = static_cast<::Window>(m_window->GetNative()->window);
            XImage* image = XGetImage(m_display, window, x, y + 1, 1, 1, AllPlanes, ZPixmap);
            if (image == nullptr)
            {
                ADD_FAILURE() << "XGetImage failed at " << x << ", " << y;
                return {};
            }
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            return Opaque(int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF));
        }

        // The rendered pixels of a rectangle of the display, row by row, read back at once.
        std::vector<Rgba> ShownArea(int x, int y, int width, int height)
        {
            const auto window = static_cast<::Window>(m_window->GetNative()->window);
            XImage* image = XGetImage(m_display, window, x, y + 1, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), AllPlanes, ZPixmap);
            if (image == nullptr)
            {
                ADD_FAILURE() << "XGetImage failed at " << x << ", " << y << " for " << width << " x " << height;
                return {};
            }
            std::vector<Rgba> pixels;
            for (int row = 0; row < height; ++row)
            {
                for (int column = 0; column < width; ++column)
                {
                    const unsigned long pixel = XGetPixel(image, column, row);
                    pixels.push_back(Opaque(int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)));
                }
            }
            XDestroyImage(image);
            return pixels;
        }

        // The text as laid out: its glyphs' characters, without spaces.
        std::string TextOf(Renderer::TextId id)
        {
            const Renderer::TextData* text = m_renderer.m_textRenderer.GetTextData(id);
            if (text == nullptr)
            {
                return "<none>";
            }
            std::string characters;
            const std::vector<Renderer::GlyphData>& glyphs = m_renderer.m_textRenderer.GetGlyphs();
            for (const std::int32_t layer : text->indices)
            {
                for (std::size_t i = 0; i < glyphs.size(); ++i)
                {
                    if (static_cast<std::int32_t>(glyphs[i].layer) == layer)
                    {
                        characters += static_cast<char>(' ' + i);
                    }
                }
            }
            return characters;
        }

        Renderer::LineData* Line(Renderer::LineId id) { return m_renderer.m_lineRenderer.GetLineData(id); }
        Renderer::TextureData* Texture(Renderer::TextureId id) { return m_renderer.m_textureRenderer.GetTextureData(id); }
        Renderer::TextData* Text(Renderer::TextId id) { return m_renderer.m_textRenderer.GetTextData(id); }
        // The magnifier's texture: the latest one, as every change of factor makes a new one.
        Renderer::TextureData* MagnifierTexture() { return Texture(Renderer::TextureRenderer::s_lastTextureId); }

        System::Device::Display::DisplayID m_displayId = 0;
        System::Device::Display::DisplayInfo m_displayInfo;
        std::unique_ptr<System::Desktop::Window> m_window;
        Renderer::Renderer m_renderer;
        SnippingTool m_tool;
        bool m_answer = true;
        std::vector<Selection> m_selections;
        ObjectIds m_ids;
    };

    // The outline's colour as 8-bit channels.
    constexpr Rgba s_outline = Opaque(141, 65, 184);
}
