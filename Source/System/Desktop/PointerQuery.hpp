#pragma once

#include "System/NativeDisplay.hpp"

namespace Orvia::System::Desktop
{
    // Where the pointer is, as the server answers a pointer query on a root window.
    struct PointerQuery
    {
        bool sameScreen = false;
        unsigned long child = 0;
        int rootX = 0;
        int rootY = 0;
    };

    // Asks the server for the pointer's place relative to the given root window. When the
    // pointer is on another screen, sameScreen is false and the coordinates are those of
    // that screen's root.
    PointerQuery QueryPointer(::Display* display, unsigned long root);
}
