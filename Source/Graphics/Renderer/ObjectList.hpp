#pragma once

// The object list every renderer keeps: records named by a 16-bit id from the renderer's own
// counter.
namespace Orvia::Graphics::Renderer::Helpers
{
    // Takes the next id from a renderer's counter and stores it back. 0 names no object, so a
    // counter that wraps skips it.
    template <typename Id>
    Id NextId(Id& counter)
    {
        if (++counter == 0)
        {
            ++counter;
        }
        return counter;
    }
}
