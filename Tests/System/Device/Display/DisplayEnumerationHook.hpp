#pragma once

#include <functional>

namespace Orvia::Tests
{
    // The tests' copy of the display cache's enumeration seam: while one of these lives, every
    // enumeration asks `hook` first and finds no monitor when it answers false, as on a server
    // between configurations, and a refresh waits `retryDelay` milliseconds between attempts.
    // Without one the copy behaves as the programs' enumeration does.
    class ScopedEnumerationHook
    {
    public:
        ScopedEnumerationHook(std::function<bool()> hook, double retryDelay);
        ~ScopedEnumerationHook();

        ScopedEnumerationHook(const ScopedEnumerationHook&) = delete;
        ScopedEnumerationHook& operator=(const ScopedEnumerationHook&) = delete;
    };
}
