#pragma once

#include "System/NativeDisplay.hpp"

#include <cstdint>

namespace Orvia::System::Desktop
{
    // A created X window. The window's native handle is this record's address: the OpenGL
    // context reads `display` and `window` through it, the event pump `display` and `root`.
    struct NativeWindow
    {
        ::Display* display = nullptr;
        std::uint64_t window = 0;
        // The root window of the display's default screen.
        std::uint64_t root = 0;
    };
}
