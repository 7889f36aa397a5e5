#pragma once

#include <string>
#include <vector>

namespace Orvia::Tests
{
    // The messages of the log lines in `output`, each from its type on ("Error: ..."); a line
    // without the "] " that ends the time and stream is kept whole.
    inline std::vector<std::string> LogMessages(const std::string& output)
    {
        std::vector<std::string> messages;
        std::size_t start = 0;
        while (start < output.size())
        {
            std::size_t end = output.find('\n', start);
            end = end == std::string::npos ? output.size() : end;
            const std::string line = output.substr(start, end - start);
            const std::size_t type = line.find("] ");
            messages.push_back(type == std::string::npos ? line : line.substr(type + 2));
            start = end + 1;
        }
        return messages;
    }
}
