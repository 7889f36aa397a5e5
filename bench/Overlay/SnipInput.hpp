#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace OrviaBench
{
    // Input through XTest, each request flushed to the server before the next.
    class SnipInput
    {
    public:
        explicit SnipInput(Display* display) : m_display(display) {}

        void MoveTo(int x, int y) const;
        void Button(bool press) const;
        void Key(KeySym symbol, bool press) const;
        // A drag with the left button; the time from the release until both the image and the
        // metadata file are closed in the folder.
        std::optional<double> Snip(int left, int top, int right, int bottom, const std::string& folder) const;

    private:
        Display* m_display;
    };
}
