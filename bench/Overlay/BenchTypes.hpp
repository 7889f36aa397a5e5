#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the parts of the whole-program benchmark share: the clock, a screen size and the
// samples of one size, by figure.
namespace OrviaBench
{
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;

    // The root's colour before any program starts; the probe pixel leaves it at the first frame.
    constexpr unsigned long s_rootColour = 0x6080A0;

    struct Size
    {
        int width = 0;
        int height = 0;
        std::string Text() const { return std::to_string(width) + "x" + std::to_string(height); }
    };

    using Samples = std::map<std::string, std::vector<double>>;

    inline double Seconds(Clock::duration duration)
    {
        return std::chrono::duration<double>(duration).count();
    }

    inline void Add(Samples& samples, const std::string& name, std::optional<double> value)
    {
        if (value)
        {
            samples[name].push_back(*value);
        }
    }
}
