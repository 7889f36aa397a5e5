#pragma once

#include <string_view>

namespace Orvia::Kelstow::Tools
{
    // The same name stands for different codes under different parameters: codes are always
    // looked up by parameter and name.
    inline constexpr std::string_view s_returnCodeNameSuccess = "Success";
    inline constexpr std::string_view s_returnCodeNameFailed = "Failed";
    inline constexpr std::string_view s_returnCodeNameWrongParameters = "Wrong Parameter(s)";
    inline constexpr std::string_view s_returnCodeNameUnsupportedPlatform = "Platform Unsupported";
    inline constexpr std::string_view s_returnCodeNameUnsupportedVersion = "OS Version Unsupported";
    inline constexpr std::string_view s_returnCodeNameMissingRights = "Missing Rights";
}
