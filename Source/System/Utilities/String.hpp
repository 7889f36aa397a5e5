#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Orvia::System::Utilities
{
    // Stateless text and byte conversions. None reads past the length it is given, and none
    // reports an error: what cannot be used counts as zero or ends the conversion.
    class String
    {
    public:
        // Removes the members of the NUL-terminated set `characters` from both ends of `text`.
        static void Trim(std::string& text, const char* characters);

        // The value of one hex digit; any other character is 0.
        static std::uint8_t HexToByte(char c);
        // Writes (length + 1) / 2 bytes; an odd last digit fills the high half of its byte.
        static void HexToBytes(const char* text, std::uint64_t length, std::uint8_t* output);
        // Appends the decoded bytes to `output` up to the first character outside the standard
        // alphabet ('=' included) and answers the size of `output` afterwards.
        static std::uint64_t Base64Decode(const char* text, std::uint64_t length, std::vector<std::uint8_t>& output);

        // UTF-16LE bytes; stops silently at the first malformed sequence.
        static std::string Utf8ToUtf16(const char* text, std::uint64_t length);
        // `length` counts 16-bit units.
        static std::string Utf16ToUtf8(const char16_t* text, std::uint64_t length);

        // Upper-case hex bytes, each followed by a blank; `bytesPerLine` must be at least 1.
        static std::string BytesToHex(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t bytesPerLine,
                                      bool withText);
    };
}
