#include "Kelstow/Tools/Snipping/Application.hpp"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

namespace Orvia::Kelstow::Tools
{
    namespace Helpers
    {
    namespace
    {
        // In pixels at a scale factor of 1; never smaller.
        constexpr std::uint16_t s_popupTextSize = 24;
        // Share of the viewport height between its bottom edge and the text's baseline.
        constexpr float s_popupTextHeight = 0.15f;
        constexpr float s_popupTextDepth = 1.5f;
    }
    }

    void Application::ShowPopupText(const char* text, std::chrono::nanoseconds duration)
    {
        if (text == nullptr)
        {
            return;
        }
        Graphics::Renderer::TextData* data = m_popupText.Start(text, duration, m_renderer);
        if (data == nullptr)
        {
            return;
        }
        const auto width = static_cast<std::int32_t>(m_renderer.m_viewport.x);
        const auto height = static_cast<std::int32_t>(m_renderer.m_viewport.y);
        auto pixelSize = static_cast<std::uint16_t>(
            static_cast<std::int32_t>(static_cast<float>(Helpers::s_popupTextSize) * m_renderer.GetScaleFactor()));
        if (pixelSize < Helpers::s_popupTextSize)
        {
            pixelSize = Helpers::s_popupTextSize;
        }
        const float scale = m_renderer.m_textRenderer.GetFontScale(pixelSize);
        // Centred on the viewport's width; the renderer's origin is the bottom-left corner.
        const float x = static_cast<float>(width / 2) - static_cast<float>(data->width) * scale / 2.0f;
        const float y = Helpers::s_popupTextHeight * static_cast<float>(height);
        data->model = glm::mat4(glm::vec4(scale, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, scale, 0.0f, 0.0f),
                                glm::vec4(0.0f, 0.0f, 0.0f, 0.0f), glm::vec4(x, y, Helpers::s_popupTextDepth, 1.0f));
    }
}
