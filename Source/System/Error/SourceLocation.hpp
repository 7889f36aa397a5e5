/*
 * A source site; the error handler prints null pointers as empty.
 */
#pragma once

#include <cstdint>

namespace Orvia::System::Error
{
    struct SourceLocation
    {
        const char* file;
        std::uint64_t line;
        const char* function;
    };
}
