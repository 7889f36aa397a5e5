#pragma once

#include <cstdint>

namespace Orvia::Kelstow::Tools
{
    // 0 is the return-code parameter of the command line itself; 1 to 14 are the options, and
    // 1 to 12 are also the return-code parameters of the commands.
    enum class Parameter : std::uint64_t
    {
        None = 0,
        EnableBackgroundAutomation = 1,
        DisableBackgroundAutomation = 2,
        CheckBackgroundAutomation = 3,
        FixBackgroundAutomation = 4,
        CheckOpenGL = 5,
        EnableHidOverUsb = 6,
        DisableHidOverUsb = 7,
        CheckHidOverUsb = 8,
        InstallCoreService = 9,
        UninstallCoreService = 10,
        StartCoreService = 11,
        StopCoreService = 12,
        ShowReturnCodes = 13,
        Help = 14,
    };
}
