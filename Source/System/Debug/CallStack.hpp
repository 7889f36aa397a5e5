#pragma once

#include <cstddef>
#include <string>

namespace Orvia::System::Debug
{
    class CallStack
    {
    public:
        // The part of a source path from the separator after its last "Source" folder, so
        // that reports name files the same on every build machine. A path without such a
        // folder comes back whole. constexpr, so assertion sites store the short form.
        static constexpr const char* ShortenPath(const char* path)
        {
            const std::size_t length = std::char_traits<char>::length(path);
            // Index 7 is the first position with room for a separator and "Source" before it.
            for (std::size_t i = length; i-- > 7;)
            {
                if (IsSeparator(path[i]) && IsSeparator(path[i - 7]) &&
                    std::char_traits<char>::compare(path + i - 6, "Source", 6) == 0)
                {
                    return path + i;
                }
            }
            return path;
        }

    private:
        static constexpr bool IsSeparator(char character) { return character == '/' || character == '\\'; }
    };
}
