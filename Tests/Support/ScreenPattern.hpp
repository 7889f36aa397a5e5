#pragma once

#include <memory>

struct _XDisplay;
struct _XImage;

// A screen painted so that every pixel differs from its neighbours, for tests that compare a
// capture with what the server shows.
namespace Orvia::Tests
{
    struct ImageDeleter
    {
        void operator()(_XImage* image) const;
    };
    using ImagePointer = std::unique_ptr<_XImage, ImageDeleter>;

    // Paints every pixel of the default screen's root window a value of its own place, within
    // the depth's bits, and returns the screen as one image read back from the server; null
    // when the server gives no image.
    ImagePointer PaintScreenPattern(_XDisplay* display);
}
