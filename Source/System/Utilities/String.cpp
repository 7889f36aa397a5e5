/*
 * Implements the stateless String conversions with a few private helpers. The Base64 decode table
 * is built at compile time from the standard alphabet. Utf8ToUtf16 reads each sequence through
 * ReadLead and writes 16-bit units with AppendUnit, while Utf16ToUtf8 rebuilds code points and
 * encodes them with AppendUtf8. UTF-16 results travel as little-endian byte pairs inside a
 * std::string.
 */
#include "System/Utilities/String.hpp"

#include "System/Log/Log.hpp"

#include <array>
#include <cstring>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Utilities
{
    namespace
    {
        // The RFC 4648 alphabet indexed by 7-bit character; -1 outside it.
        constexpr std::array<std::int32_t, 128> MakeBase64Table()
        {
            std::array<std::int32_t, 128> table{};
            // Every character outside the alphabet, '=' included, stays -1, which Base64Decode
            // treats as the end of input.
            table.fill(-1);
            constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (std::int32_t value = 0; value < 64; ++value)
            {
                table[static_cast<unsigned char>(alphabet[value])] = value;
            }
            return table;
        }

        constexpr std::array<std::int32_t, 128> s_base64Table = MakeBase64Table();

        // Indexed by one 4-bit nibble, 0 to 15.
        constexpr char s_hexDigits[] = "0123456789ABCDEF";

        void AppendByte(std::string& text, std::uint32_t value)
        {
            text.push_back(static_cast<char>(static_cast<std::uint8_t>(value)));
        }

        // Low byte first: unit 0x00E9 becomes the bytes E9 00.
        void AppendUnit(std::string& text, std::uint32_t unit)
        {
            AppendByte(text, unit & 0xFF);
            AppendByte(text, (unit >> 8) & 0xFF);
        }

        void AppendUtf8(std::string& text, std::uint32_t value)
        {
            // Picks 1 to 4 bytes by range; 0xE9 falls in the two-byte case and becomes C3 A9.
            if (value < 0x80)
            {
                AppendByte(text, value);
            }
            else if (value < 0x800)
            {
                AppendByte(text, 0xC0 | (value >> 6));
                AppendByte(text, 0x80 | (value & 0x3F));
            }
            else if (value <= 0xFFFF)
            {
                AppendByte(text, 0xE0 | (value >> 12));
                AppendByte(text, 0x80 | ((value >> 6) & 0x3F));
                AppendByte(text, 0x80 | (value & 0x3F));
            }
            else
            {
                AppendByte(text, 0xF0 | (value >> 18));
                AppendByte(text, 0x80 | ((value >> 12) & 0x3F));
                AppendByte(text, 0x80 | ((value >> 6) & 0x3F));
                AppendByte(text, 0x80 | (value & 0x3F));
            }
        }

        // Continuation bytes due after a lead byte and the bits the lead carries; false for a
        // byte that cannot lead.
        bool ReadLead(std::uint8_t lead, std::uint32_t& continuations, std::uint32_t& value)
        {
            if (lead < 0x80)
            {
                continuations = 0;
                value = lead;
            }
            else if (lead >= 0xC0 && lead <= 0xDF)
            {
                continuations = 1;
                value = lead & 0x1F;
            }
            else if (lead >= 0xE0 && lead <= 0xEF)
            {
                continuations = 2;
                value = lead & 0x0F;
            }
            else if (lead >= 0xF0 && lead <= 0xF7)
            {
                continuations = 3;
                value = lead & 0x07;
            }
            else
            {
                // Continuation bytes 0x80 to 0xBF and bytes from 0xF8 up cannot start a sequence.
                return false;
            }
            return true;
        }
    }

    void String::Trim(std::string& text, const char* characters)
    {
        // Trailing characters go first. For "  x" followed by a tab, with the set of blank and
        // tab, the end is cut to "  x" and then the front to "x". An empty text takes the clear
        // branch.
        const std::size_t last = text.find_last_not_of(characters);
        if (last == std::string::npos)
        {
            // Nothing lies outside the set.
            text.clear();
            return;
        }
        text.erase(last + 1);
        text.erase(0, text.find_first_not_of(characters));
    }

    std::uint8_t String::HexToByte(char c)
    {
        if (c >= '0' && c <= '9')
        {
            return static_cast<std::uint8_t>(c - '0');
        }
        if (c >= 'a' && c <= 'f')
        {
            return static_cast<std::uint8_t>(c - 'a' + 10);
        }
        if (c >= 'A' && c <= 'F')
        {
            return static_cast<std::uint8_t>(c - 'A' + 10);
        }
        return 0;
    }

    void String::HexToBytes(const char* text, std::uint64_t length, std::uint8_t* output)
    {
        for (std::uint64_t pair = 0; pair < length / 2; ++pair)
        {
            // Each pair forms one byte, high digit first: "AB" gives 0xAB.
            output[pair] = static_cast<std::uint8_t>(HexToByte(text[2 * pair]) * 16 + HexToByte(text[2 * pair + 1]));
        }
        if (length % 2 != 0)
        {
            // "ABC" gives 0xAB, then 0xC0.
            output[length / 2] = static_cast<std::uint8_t>(HexToByte(text[length - 1]) * 16);
        }
    }

    std::uint64_t String::Base64Decode(const char* text, std::uint64_t length, std::vector<std::uint8_t>& output)
    {
        std::uint32_t accumulator = 0;
        std::uint32_t pendingBits = 0;
        for (std::uint64_t i = 0; i < length; ++i)
        {
            const auto c = static_cast<std::uint8_t>(text[i]);
            // Bytes at or above 0x80 are skipped rather than ending the input; they would also lie
            // outside the 128-entry table.
            if (c >= 0x80)
            {
                continue;
            }
            const std::int32_t value = s_base64Table[c];
            if (value < 0)
            {
                break;
            }
            // Bits collect six at a time. Once eight are pending, the top eight leave as a byte
            // and only the rest is kept, so the accumulator stays under 14 bits. For "TWE=": T and
            // W give 77 with 4 bits left, E gives 97 with 2 bits left, and '=' stops. Bits that
            // never reach eight are dropped.
            accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
            pendingBits += 6;
            if (pendingBits >= 8)
            {
                pendingBits -= 8;
                output.push_back(static_cast<std::uint8_t>(accumulator >> pendingBits));
                accumulator &= (1U << pendingBits) - 1;
            }
        }
        // The count includes bytes that were in output before the call.
        return output.size();
    }

    std::string String::Utf8ToUtf16(const char* text, std::uint64_t length)
    {
        std::string result;
        // Two bytes per input byte covers the case where every input byte is a one-byte sequence.
        result.reserve(2 * length);
        std::uint64_t i = 0;
        while (i < length)
        {
            std::uint32_t continuations = 0;
            std::uint32_t value = 0;
            // The second test stops before a sequence whose continuation bytes would run past
            // length.
            if (!ReadLead(static_cast<std::uint8_t>(text[i]), continuations, value) || length - i - 1 < continuations)
            {
                break;
            }
            ++i;
            bool complete = true;
            for (std::uint32_t n = 0; n < continuations; ++n, ++i)
            {
                const auto byte = static_cast<std::uint8_t>(text[i]);
                // Only 0x80 to 0xBF can continue a sequence; each adds its low six bits, so C3 A9
                // builds 0xE9.
                if (byte < 0x80 || byte > 0xBF)
                {
                    complete = false;
                    break;
                }
                value = (value << 6) | (byte & 0x3F);
            }
            if (!complete)
            {
                break;
            }
            if (value <= 0xFFFF)
            {
                AppendUnit(result, value);
                continue;
            }
            // Values above U+10FFFF keep only the low 16 bits of their high unit.
            AppendUnit(result, (0xD800 + ((value - 0x10000) >> 10)) & 0xFFFF);
            // The low unit comes from the low ten bits; U+1F600 gives the pair 0xD83D, 0xDE00.
            AppendUnit(result, 0xDC00 + (value & 0x3FF));
        }
        return result;
    }

    std::string String::Utf16ToUtf8(const char16_t* text, std::uint64_t length)
    {
        std::string result;
        result.reserve(4 * length);
        for (std::uint64_t i = 0; i < length; ++i)
        {
            const std::uint32_t unit = text[i];
            const bool highSurrogate = unit >= 0xD800 && unit <= 0xDBFF;
            // A high surrogate in the last place has no partner to read; it stands alone like a
            // lone low surrogate.
            if (!highSurrogate || i + 1 == length)
            {
                AppendUtf8(result, unit);
                continue;
            }
            // The partner is consumed even when it is not a low surrogate.
            const std::uint32_t partner = text[++i];
            // 0xD83D followed by 0xDE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600, written as
            // four bytes.
            AppendUtf8(result, (unit - 0xD800) * 0x400 + (partner - 0xDC00) + 0x10000);
        }
        return result;
    }

    std::string String::BytesToHex(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t bytesPerLine,
                                   bool withText)
    {
        // Counts full lines only; the reserve is an estimate and does not bound the output.
        const std::uint64_t lines = length / bytesPerLine;
        std::string result;
        result.reserve(withText ? lines * (bytesPerLine + 1) + 3 * length : lines + 2 * length);
        for (std::uint64_t i = 0; i < length; ++i)
        {
            result.push_back(s_hexDigits[bytes[i] >> 4]);
            result.push_back(s_hexDigits[bytes[i] & 0xF]);
            result.push_back(' ');
            // A line closes after every bytesPerLine bytes, but never at the last byte. With bytes
            // 41 42 43 44, two per line and withText, the result is "41 42  AB", a newline, then
            // "43 44 ". The final group gets no text column and no newline.
            if ((i + 1) % bytesPerLine != 0 || i + 1 == length)
            {
                continue;
            }
            if (withText)
            {
                result.push_back(' ');
                for (std::uint64_t j = i + 1 - bytesPerLine; j <= i; ++j)
                {
                    // Only printable ASCII, 0x20 to 0x7E, appears as itself.
                    const bool printable = bytes[j] >= 0x20 && bytes[j] <= 0x7E;
                    result.push_back(printable ? static_cast<char>(bytes[j]) : '.');
                }
            }
            result.push_back('\n');
        }
        return result;
    }
}
