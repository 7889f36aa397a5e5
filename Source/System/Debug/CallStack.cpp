/*
 * Finds the last separator that has "Source" and another separator right before it, and returns
 * the path from that separator on.
 */
#include "System/Debug/CallStack.hpp"

#include <cstring>

namespace Orvia::System::Debug
{
    namespace
    {
        bool IsSeparator(char character)
        {
            return character == '/' || character == '\\';
        }
    }

    const char* CallStack::ShortenPath(const char* path)
    {
        const std::size_t length = std::strlen(path);
        // Scanning from the end while i stays above 7 keeps path[i - 7] in range; "a/Source/b.cpp"
        // returns "/b.cpp".
        for (std::size_t i = length; i-- > 7;)
        {
            if (IsSeparator(path[i]) && std::memcmp(path + i - 6, "Source", 6) == 0 && IsSeparator(path[i - 7]))
            {
                return path + i;
            }
        }
        return path;
    }
}
