#pragma once

#include "Graphics/Renderer/TextData.hpp"

#include <chrono>

namespace Orvia::Graphics::Renderer
{
    class Renderer;
}

namespace Orvia::Graphics::Ui
{
    // Shows one text of the renderer for a limited time. The caller places the text through
    // the record that Start returns, and hands the frame time to Update once per frame.
    // Main thread only.
    class PopupText
    {
    public:
        // Shows `text`, in the same text record when one is already shown, for `duration`;
        // a duration of 0 or less shows it until Stop. The text's record, or null when the
        // text renderer does not know it.
        Renderer::TextData* Start(const char* text, std::chrono::nanoseconds duration, Renderer::Renderer& renderer);
        // Removes the text, if any.
        void Stop(Renderer::Renderer& renderer);
        // Counts the time down; true when this call ran it out and removed the text.
        bool Update(std::chrono::nanoseconds elapsed, Renderer::Renderer& renderer);

        // True once after the text appeared, changed or went, for owners that draw only on change.
        bool TakeChange();

        Renderer::TextId GetTextId() const { return m_textId; }
        std::chrono::nanoseconds GetRemaining() const { return m_remaining; }

    private:
        Renderer::TextId m_textId = 0;
        std::chrono::nanoseconds m_remaining{0};
        bool m_changed = false;
    };
}
