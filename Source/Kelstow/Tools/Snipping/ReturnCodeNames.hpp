/*
 * Display names for the program's return codes, held as constexpr string views that need no
 * storage set up at run time.
 */
#pragma once

#include <string_view>

namespace Orvia::Kelstow::Tools
{
    // Each name is inline, so every translation unit that includes this header shares one
    // definition.
    inline constexpr std::string_view s_returnCodeNameSuccess = "Success";
    inline constexpr std::string_view s_returnCodeNameWrongParameters = "Wrong Parameter(s)";
    inline constexpr std::string_view s_returnCodeNameFailedToLoadFile = "Failed to load file";
    inline constexpr std::string_view s_returnCodeNameFailedSystemInitialization = "Failed to initialize systems";
    inline constexpr std::string_view s_returnCodeNameFailedWindowCreation = "Failed to create window";
    inline constexpr std::string_view s_returnCodeNameFailedRenderInitialization = "Failed to initialize renderer";
    inline constexpr std::string_view s_returnCodeNameFailedToSaveFile = "Failed to save file";
    inline constexpr std::string_view s_returnCodeNameFailedToCaptureDisplay = "Failed to capture display";
}
