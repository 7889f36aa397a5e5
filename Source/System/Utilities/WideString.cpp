/*
 * Converts between wide strings, read as one code point per element, and UTF-8, building and
 * taking apart the byte patterns by hand. Both directions put U+FFFD in place of anything that is
 * not a Unicode scalar value, meaning surrogates or values above 0x10FFFF.
 */
#include "System/Utilities/WideString.hpp"

#include <cstdint>

namespace Orvia::System::Utilities
{
    std::string WideToUtf8(std::wstring_view text)
    {
        std::string result;
        result.reserve(text.size());
        for (wchar_t character : text)
        {
            // A negative wchar_t becomes a value above 0x10FFFF here, so it is replaced as well.
            auto code = static_cast<std::uint32_t>(character);
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            {
                code = 0xFFFD;
            }
            if (code < 0x80)
            {
                result += static_cast<char>(code);
            }
            else if (code < 0x800)
            {
                // Example: U+00E9 gives 0xC3 then 0xA9. The lead byte holds the top five bits and
                // the continuation byte holds the low six.
                result += static_cast<char>(0xC0 | (code >> 6));
                result += static_cast<char>(0x80 | (code & 0x3F));
            }
            else if (code < 0x10000)
            {
                result += static_cast<char>(0xE0 | (code >> 12));
                result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                result += static_cast<char>(0x80 | (code & 0x3F));
            }
            else
            {
                result += static_cast<char>(0xF0 | (code >> 18));
                result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                result += static_cast<char>(0x80 | (code & 0x3F));
            }
        }
        return result;
    }

    std::wstring Utf8ToWide(std::string_view text)
    {
        std::wstring result;
        result.reserve(text.size());
        std::size_t i = 0;
        while (i < text.size())
        {
            const auto lead = static_cast<unsigned char>(text[i]);
            std::size_t length = 0;
            std::uint32_t code = 0;
            std::uint32_t minimum = 0;
            if (lead < 0x80)
            {
                length = 1;
                code = lead;
            }
            else if ((lead & 0xE0) == 0xC0)
            {
                length = 2;
                code = lead & 0x1F;
                minimum = 0x80;
            }
            else if ((lead & 0xF0) == 0xE0)
            {
                length = 3;
                code = lead & 0x0F;
                minimum = 0x800;
            }
            else if ((lead & 0xF8) == 0xF0)
            {
                length = 4;
                code = lead & 0x07;
                minimum = 0x10000;
            }
            // A lead byte that matched no pattern (a continuation byte, or 0xF8 and above) leaves
            // length 0. A sequence cut off by the end of the text is refused before any byte past
            // the end is read.
            bool valid = length != 0 && i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k)
            {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3F);
            }
            // The minimum check refuses overlong forms: 0xC0 0x80 decodes to 0, which is below
            // 0x80.
            if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            {
                valid = false;
            }
            if (!valid)
            {
                result += static_cast<wchar_t>(0xFFFD);
                // Only the lead byte is skipped, so the next byte is examined on its own. A
                // truncated 0xE2 0x82 at the end yields two U+FFFD.
                ++i;
                continue;
            }
            result += static_cast<wchar_t>(code);
            i += length;
        }
        return result;
    }
}
