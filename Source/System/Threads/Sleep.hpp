#pragma once

#include <chrono>

namespace Orvia::System::Thread
{
    // Sleeps the whole duration; a signal does not shorten it. 0 or less returns at once.
    void Sleep(std::chrono::nanoseconds duration);
    // Milliseconds, truncated to whole milliseconds.
    void Sleep(double milliseconds);
}
