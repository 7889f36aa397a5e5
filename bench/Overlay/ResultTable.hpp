#pragma once

#include "BenchTypes.hpp"

#include <string>
#include <vector>

namespace OrviaBench
{
    // Prints the medians of every size's samples as a Markdown table, one column per size,
    // then the notes.
    void PrintTable(const std::vector<Size>& sizes, const std::vector<Samples>& results,
                    const std::vector<std::string>& notes);
}
