#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    // Ascending indices as ranges, "first-last" or "index", comma-separated: "0-1919" for a
    // whole row of a full-HD screen. Failure messages stay short and show gaps at a glance.
    inline std::string DescribeIndexRanges(const std::vector<int>& indices)
    {
        std::string ranges;
        for (std::size_t first = 0; first < indices.size();)
        {
            std::size_t last = first;
            while (last + 1 < indices.size() && indices[last + 1] == indices[last] + 1)
            {
                ++last;
            }
            ranges += (ranges.empty() ? "" : ", ") + std::to_string(indices[first]) +
                      (last > first ? "-" + std::to_string(indices[last]) : "");
            first = last + 1;
        }
        return ranges;
    }
}
