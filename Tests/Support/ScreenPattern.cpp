/*
 * Paints a pattern that depends on position over the whole root window, then returns what the
 * server holds afterwards. This lets tests compare screen contents against a known image.
 */
#include "Support/ScreenPattern.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Orvia::Tests
{
    void ImageDeleter::operator()(_XImage* image) const
    {
        XDestroyImage(image);
    }

    ImagePointer PaintScreenPattern(_XDisplay* display)
    {
        const ::Window root = DefaultRootWindow(display);
        const int screen = DefaultScreen(display);
        const auto width = static_cast<unsigned>(DisplayWidth(display, screen));
        const auto height = static_cast<unsigned>(DisplayHeight(display, screen));
        // Reading the root first yields an image in the screen's own format to paint into. Null
        // means the read failed.
        const ImagePointer pattern(XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap));
        if (pattern == nullptr)
        {
            return nullptr;
        }
        // Keeps each pixel within the depth: at depth 24 the mask is 0xFFFFFF.
        const unsigned long bits = (1ul << DefaultDepth(display, screen)) - 1;
        for (unsigned y = 0; y < height; ++y)
        {
            for (unsigned x = 0; x < width; ++x)
            {
                // For example, x = 2, y = 1 gives 7919 + 62 = 7981, masked by the depth.
                XPutPixel(pattern.get(), static_cast<int>(x), static_cast<int>(y), (y * 7919ul + x * 31ul) & bits);
            }
        }
        const GC gc = XCreateGC(display, root, 0, nullptr);
        XPutImage(display, root, gc, pattern.get(), 0, 0, 0, 0, width, height);
        XFreeGC(display, gc);
        // A fresh read returns what the server stored, which may differ from the pattern written.
        return ImagePointer(XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap));
    }
}
