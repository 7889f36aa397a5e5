/*
 * Reads and writes uncompressed BMP images with 24- or 32-bit pixels through C stdio streams.
 * ReadBmp measures the stream and reads the fixed 54-byte header. ParseHeader then checks it
 * against the stream size and turns it into a Layout before the bitmap is sized. ReadRows seeks to
 * each stored row and copies it into the matching memory row, flipping bottom-up files. WriteBmp
 * builds the same header for a top-down layout, then writes each memory row followed by padding to
 * a 4-byte boundary.
 */
#include "Multimedia/BmpCodec.hpp"

#include "Multimedia/Bitmap.hpp"
#include "Multimedia/ImageLimits.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sys/types.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::Multimedia::Helpers
{
    namespace
    {
        constexpr std::uint16_t s_signature = 0x4D42;
        constexpr std::size_t s_fileHeaderSize = 14;
        constexpr std::size_t s_infoHeaderSize = 40;
        constexpr std::size_t s_headerSize = s_fileHeaderSize + s_infoHeaderSize;
        // Row counts must fit the 16-bit row fields of Layout and of the bitmap.
        constexpr std::uint32_t s_maxRows = 0xFFFF;

        using Header = std::array<std::uint8_t, s_headerSize>;

        // Assembles the value from the highest byte down, so the bytes 36 00 00 00 give 54.
        // Callers pass at most 4 bytes, since the result is 32 bits.
        std::uint32_t ReadLittleEndian(const Header& header, std::size_t offset, std::size_t bytes)
        {
            std::uint32_t value = 0;
            for (std::size_t i = bytes; i-- > 0;)
            {
                value = (value << 8) | header[offset + i];
            }
            return value;
        }

        // Stores the lowest byte first. Bits above 8 × bytes are dropped.
        void WriteLittleEndian(Header& header, std::size_t offset, std::size_t bytes, std::uint32_t value)
        {
            for (std::size_t i = 0; i < bytes; ++i, value >>= 8)
            {
                header[offset + i] = static_cast<std::uint8_t>(value & 0xFF);
            }
        }

        std::uint32_t ToUInt32(std::uint64_t value)
        {
            constexpr std::uint64_t validMaxValue = std::numeric_limits<std::uint32_t>::max();
            ORVIA_ASSERT(value <= validMaxValue, "Value must be equal or smaller than the target type's minimum value");
            return static_cast<std::uint32_t>(value);
        }

        // Rounds up to a multiple of 4, the BMP row alignment: 9 bytes give 12, and 12 stays 12.
        std::uint64_t RowStride(std::uint64_t lineWidth)
        {
            return (lineWidth + 3) & ~std::uint64_t{3};
        }

        // What the reader takes from the headers, checked against what a bitmap can hold
        // and against the stream's size before anything is allocated.
        struct Layout
        {
            std::uint16_t width = 0;
            std::uint16_t rows = 0;
            std::uint8_t bitsPerPixel = 0;
            bool bottomUp = false;
            std::uint64_t dataOffset = 0;
            std::uint64_t stride = 0;
        };

        bool ParseHeader(const Header& header, std::uint64_t streamSize, Layout& layout)
        {
            // The four bytes at offset 30 are the compression field, and only 0, meaning
            // uncompressed, is accepted.
            if (ReadLittleEndian(header, 0, 2) != s_signature || ReadLittleEndian(header, 30, 4) != 0)
            {
                return false;
            }
            const std::uint32_t infoSize = ReadLittleEndian(header, 14, 4);
            const auto width = static_cast<std::int32_t>(ReadLittleEndian(header, 18, 4));
            const auto height = static_cast<std::int32_t>(ReadLittleEndian(header, 22, 4));
            const std::uint32_t bitsPerPixel = ReadLittleEndian(header, 28, 2);
            const std::uint64_t dataOffset = ReadLittleEndian(header, 10, 4);
            // Widened to 64 bits so that llabs cannot overflow on the most negative 32-bit height.
            // A negative height marks rows stored top down.
            const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(std::int64_t{height}));

            // Other depths carry colour tables or bit fields that later readers of the
            // bitmap (PNG writer, texture upload) would take for 4-byte pixels.
            if (bitsPerPixel != 24 && bitsPerPixel != 32)
            {
                return false;
            }
            const std::uint64_t lineWidth = std::uint64_t(width) * (bitsPerPixel / 8);
            // A negative width fails on width < 1, which is tested first, even though lineWidth
            // already holds its wrapped value.
            if (width < 1 || lineWidth > Bitmap::s_maxLineWidth || rows < 1 || rows > s_maxRows ||
                !IsWithinPixelLimit(std::uint64_t(width), rows))
            {
                return false;
            }
            // Headers of later versions are longer; the pixels follow wherever the offset says.
            if (infoSize < s_infoHeaderSize || dataOffset < s_fileHeaderSize + std::uint64_t{infoSize} ||
                dataOffset >= streamSize)
            {
                return false;
            }
            const std::uint64_t stride = RowStride(lineWidth);
            // Only the last row may leave out its padding. Example: width 3 at 24 bits with 2 rows
            // at offset 54 gives lineWidth 9 and stride 12, and needs 54 + 12 + 9 = 75 bytes.
            if (dataOffset + stride * (rows - 1) + lineWidth > streamSize)
            {
                return false;
            }
            layout = Layout{static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows),
                            static_cast<std::uint8_t>(bitsPerPixel), height > 0, dataOffset, stride};
            return true;
        }

        // Leaves the stream at its start, where ReadBmp reads the header next. A stream that
        // cannot seek or report its position fails.
        bool StreamSize(std::FILE* stream, std::uint64_t& size)
        {
            if (fseeko(stream, 0, SEEK_END) != 0)
            {
                return false;
            }
            const off_t end = ftello(stream);
            size = end < 0 ? 0 : static_cast<std::uint64_t>(end);
            return end >= 0 && fseeko(stream, 0, SEEK_SET) == 0;
        }

        bool ReadRows(std::FILE* stream, const Layout& layout, Bitmap& bitmap)
        {
            for (std::uint32_t k = 0; k < layout.rows; ++k)
            {
                // k counts rows in file order. In a bottom-up file, file row k holds memory row
                // rows - 1 - k.
                const std::uint32_t row = layout.bottomUp ? layout.rows - 1u - k : k;
                std::uint8_t* line = bitmap.GetData() + std::size_t(row) * bitmap.GetLineWidth();
                // Seeking to each row skips its padding and any gap after the headers. k * stride
                // is computed in 64 bits because stride is 64-bit.
                if (fseeko(stream, static_cast<off_t>(layout.dataOffset + k * layout.stride), SEEK_SET) != 0 ||
                    std::fread(line, 1, bitmap.GetLineWidth(), stream) != bitmap.GetLineWidth())
                {
                    return false;
                }
            }
            return true;
        }

        // Most writers leave the fourth byte of a 32-bit pixel unused, at 0, and viewers show
        // such a picture opaque. Any other fourth byte is alpha, as WriteBmp stores it.
        void MakeUnusedAlphaOpaque(Bitmap& bitmap)
        {
            std::uint8_t* const data = bitmap.GetData();
            const std::uint64_t size = bitmap.GetSize();
            // The first pass returns on any nonzero fourth byte, at indices 3, 7, 11 and so on,
            // leaving all of them as stored.
            for (std::uint64_t alpha = 3; alpha < size; alpha += 4)
            {
                if (data[alpha] != 0)
                {
                    return;
                }
            }
            for (std::uint64_t alpha = 3; alpha < size; alpha += 4)
            {
                data[alpha] = 0xFF;
            }
        }
    }

    bool ReadBmp(std::FILE* stream, Bitmap& bitmap)
    {
        Header header{};
        std::uint64_t streamSize = 0;
        Layout layout;
        if (!StreamSize(stream, streamSize) || std::fread(header.data(), 1, header.size(), stream) != header.size() ||
            !ParseHeader(header, streamSize, layout))
        {
            return false;
        }
        // If a row read fails after SetSize, false is returned and the bitmap keeps its new size
        // with partly read content.
        if (!bitmap.SetSize(layout.width, layout.rows, layout.bitsPerPixel) || !ReadRows(stream, layout, bitmap))
        {
            return false;
        }
        if (layout.bitsPerPixel == 32)
        {
            MakeUnusedAlphaOpaque(bitmap);
        }
        return true;
    }

    bool WriteBmp(const Bitmap& bitmap, std::FILE* stream)
    {
        const std::uint64_t stride = RowStride(bitmap.GetLineWidth());
        // Example: 3 × 2 pixels at 24 bits have line width 9, stride 12 and a file size of 54 + 24
        // = 78. ToUInt32 asserts that the size fits the 32-bit field.
        const std::uint32_t fileSize = ToUInt32(s_headerSize + stride * bitmap.GetHeight());

        Header header{};
        WriteLittleEndian(header, 0, 2, s_signature);
        WriteLittleEndian(header, 2, 4, fileSize);
        // The pixels follow the 54-byte header directly. Header bytes that are not set here stay 0
        // from Header{}, including the compression field.
        WriteLittleEndian(header, 10, 4, s_headerSize);
        WriteLittleEndian(header, 14, 4, s_infoHeaderSize);
        WriteLittleEndian(header, 18, 4, bitmap.GetWidth());
        // A negative height stores the rows top down, as they are in memory.
        WriteLittleEndian(header, 22, 4, static_cast<std::uint32_t>(-std::int32_t{bitmap.GetHeight()}));
        WriteLittleEndian(header, 26, 2, 1);
        WriteLittleEndian(header, 28, 2, bitmap.GetBitsPerPixel());

        std::uint64_t written = std::fwrite(header.data(), 1, header.size(), stream);
        const std::array<std::uint8_t, 3> padding{};
        // Padding is at most 3 bytes, because RowStride adds fewer than 4.
        const std::size_t paddingBytes = stride - bitmap.GetLineWidth();
        for (std::uint32_t row = 0; row < bitmap.GetHeight(); ++row)
        {
            written += std::fwrite(bitmap.GetData() + std::size_t(row) * bitmap.GetLineWidth(), 1,
                                   bitmap.GetLineWidth(), stream);
            written += std::fwrite(padding.data(), 1, paddingBytes, stream);
        }
        // Returns true only if the header, rows and padding were all written in full, adding up to
        // the file size.
        return written == fileSize;
    }
}
