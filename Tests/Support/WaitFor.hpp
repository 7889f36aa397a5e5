#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace Orvia::Tests
{
    // Waits until `condition` holds; false when it still fails after `limit`. Tests wait on
    // something they can observe, never for a fixed time.
    inline bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
}
