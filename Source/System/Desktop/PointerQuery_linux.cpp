/*
 * Wraps XQueryPointer, keeping the root coordinates, the child under the pointer and whether the
 * pointer is on the given root's screen.
 */
#include "System/Desktop/PointerQuery.hpp"

#include <X11/Xlib.h>

namespace Orvia::System::Desktop
{
    PointerQuery QueryPointer(::Display* display, unsigned long root)
    {
        PointerQuery query;
        ::Window pointerRoot = None;
        ::Window child = None;
        // Window-relative coordinates, the pointer's root and the button mask are required outputs
        // that the result drops.
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        query.sameScreen = XQueryPointer(display, root, &pointerRoot, &child, &query.rootX, &query.rootY, &windowX,
                                         &windowY, &mask) != False;
        query.child = child;
        return query;
    }
}
