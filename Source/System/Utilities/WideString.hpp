#pragma once

#include <string>
#include <string_view>

namespace Orvia::System::Utilities
{
    // Wide strings hold one code point per character; narrow strings hold UTF-8.
    // Neither conversion depends on the C library's locale.
    std::string WideToUtf8(std::wstring_view text);
    // Malformed bytes become U+FFFD.
    std::wstring Utf8ToWide(std::string_view text);
}
