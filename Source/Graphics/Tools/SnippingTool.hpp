#pragma once

#include "Multimedia/Bitmap.hpp"
#include "System/Math/Coordinate2.hpp"
#include "System/Math/Rectangle.hpp"

#include <chrono>
#include <vector>

namespace Orvia::System::Desktop
{
    class Window;
}

namespace Orvia::Graphics::Tools
{
    // The interactive selection tool of the snipping program.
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
    };
}
