#pragma once

#include <cstdint>

namespace Orvia::Kelstow::Tools
{
    // 0 is the return-code parameter; the others are the command-line options.
    enum class Parameter : std::uint64_t
    {
        None = 0,
        OutDirectory = 1,
        OutFileType = 2,
        OneShot = 3,
        KeepMask = 4,
        Delay = 5,
        Annotate = 6,
        File = 7,
        ShowReturnCodes = 8,
        ConfigFile = 9,
        ConfigJson = 10,
        Permission = 11,
        Help = 12,
    };
}
