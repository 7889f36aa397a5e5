/*
 * Shows one text for a limited time. Start adds or replaces it and sets the remaining time, Update
 * counts that time down and removes the text once it runs out, and Stop removes it at once.
 * m_changed records each add, replace or removal until TakeChange reads and clears it.
 */
#include "Graphics/Ui/PopupText.hpp"

#include "Graphics/Renderer/Renderer.hpp"
#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::Graphics::Ui
{
    Renderer::TextData* PopupText::Start(const char* text, std::chrono::nanoseconds duration,
                                         Renderer::Renderer& renderer)
    {
        Renderer::TextRenderer& texts = renderer.m_textRenderer;
        if (m_textId == 0)
        {
            m_textId = texts.Add(text, renderer);
        }
        else
        {
            // A text that replaces an earlier one keeps its place.
            texts.Update(m_textId, text, renderer);
        }
        // Restarts the countdown even if an earlier text was still showing. A duration of zero or
        // less leaves the text until Stop, since Update then returns at once.
        m_remaining = duration;
        m_changed = true;
        return texts.GetTextData(m_textId);
    }

    void PopupText::Stop(Renderer::Renderer& renderer)
    {
        // Safe with no text. m_changed is set only when something was removed.
        if (m_textId != 0)
        {
            renderer.m_textRenderer.Remove(m_textId);
            m_changed = true;
        }
        m_textId = 0;
        m_remaining = std::chrono::nanoseconds{0};
    }

    bool PopupText::TakeChange()
    {
        const bool changed = m_changed;
        m_changed = false;
        return changed;
    }

    // Returns true only on the call where time runs out. For example, 100 ms remaining with two 60
    // ms steps gives 40 (false), then -20, which stops the text and returns true.
    bool PopupText::Update(std::chrono::nanoseconds elapsed, Renderer::Renderer& renderer)
    {
        if (m_remaining <= std::chrono::nanoseconds{0})
        {
            return false;
        }
        m_remaining -= elapsed;
        if (m_remaining <= std::chrono::nanoseconds{0})
        {
            Stop(renderer);
            return true;
        }
        return false;
    }
}
