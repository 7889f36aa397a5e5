/*
 * Implements the Bitmap's ownership and pixel access. SetSize is the only place an array is
 * allocated. It frees the old array and clears the fields, then fills them again only once the new
 * array exists, so a refused resize leaves an empty bitmap. Moves hand the pointer over through
 * Take and zero the source, and Release and DetachData share one emptying path. Pixel reads and
 * copies find row y at y * m_lineWidth and column x at x * m_bytesPerPixel, because rows carry no
 * padding.
 */
#include "Multimedia/Bitmap.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::Multimedia
{
    Bitmap::Bitmap(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel)
    {
        // The result is discarded, so a refused size yields an empty bitmap whose GetSize() is 0.
        SetSize(width, height, bitsPerPixel);
    }

    Bitmap::Bitmap(Bitmap&& other) noexcept
    {
        Take(other);
    }

    Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
    {
        // A self-move would release the array before taking it back, leaving the bitmap empty.
        ORVIA_ASSERT(this != &other, "Assignment to itself.");
        Release();
        Take(other);
        return *this;
    }

    Bitmap::~Bitmap()
    {
        Release();
    }

    void Bitmap::ClearFields()
    {
        // m_data is left alone; each caller nulls or frees it itself.
        m_width = m_height = m_lineWidth = 0;
        m_bitsPerPixel = m_bytesPerPixel = 0;
    }

    void Bitmap::Take(Bitmap& other)
    {
        // std::exchange zeroes the source as it reads, so the moved-from bitmap destructs without
        // freeing the taken array.
        m_data = std::exchange(other.m_data, nullptr);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_lineWidth = std::exchange(other.m_lineWidth, 0);
        m_bitsPerPixel = std::exchange(other.m_bitsPerPixel, 0);
        m_bytesPerPixel = std::exchange(other.m_bytesPerPixel, 0);
    }

    bool Bitmap::SetSize(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel)
    {
        if (width == m_width && height == m_height && bitsPerPixel == m_bitsPerPixel)
        {
            return true;
        }
        // Integer division: 24 bits gives 3 bytes, 32 gives 4, and a depth below 8 gives 0, which
        // makes a zero-sized line.
        const std::uint8_t bytesPerPixel = bitsPerPixel / 8;
        // Taken in 32 bits so the check below sees the true width. For example, 20000 pixels at 4
        // bytes is 80000, above 65535, and is refused.
        const std::uint32_t lineWidth = std::uint32_t{width} * bytesPerPixel;

        // The old array goes before the size check, so a refused size always ends with an empty
        // bitmap.
        delete[] std::exchange(m_data, nullptr);
        ClearFields();
        // A wider line would wrap the 16-bit line width, and every later row offset with it.
        if (lineWidth > s_maxLineWidth)
        {
            return false;
        }
        // All zeros asks for an empty bitmap, which needs no array.
        if (width == 0 && height == 0 && bitsPerPixel == 0)
        {
            return true;
        }
        // Left uninitialised: a capture or a decoder overwrites every byte at once. A refused
        // allocation is a failed resize for the caller to report, not an exception.
        m_data = new (std::nothrow) std::uint8_t[std::uint64_t{lineWidth} * height];
        if (m_data == nullptr)
        {
            return false;
        }
        // The fields are set only after the allocation succeeds, so a failure leaves every one of
        // them zero.
        m_width = width;
        m_height = height;
        m_lineWidth = static_cast<std::uint16_t>(lineWidth);
        m_bitsPerPixel = bitsPerPixel;
        m_bytesPerPixel = bytesPerPixel;
        return true;
    }

    void Bitmap::Release()
    {
        delete[] DetachData();
    }

    // Returns null without touching the fields when there is no array to hand over.
    std::uint8_t* Bitmap::DetachData()
    {
        if (m_data == nullptr)
        {
            return nullptr;
        }
        std::uint8_t* data = std::exchange(m_data, nullptr);
        ClearFields();
        return data;
    }

    bool Bitmap::IsPointInBounds(int x, int y) const
    {
        // Compares against the int-promoted 16-bit sizes, so negative coordinates fail the first
        // two tests.
        return x >= 0 && y >= 0 && x < m_width && y < m_height;
    }

    MMRGBColor Bitmap::GetColorAtPoint(int x, int y) const
    {
        const bool isPointInBounds = IsPointInBounds(x, y);
        ORVIA_ASSERT(isPointInBounds, "Point must be within image in bounds.");
        // Offsets are taken in size_t. For (10, 2) on a 100-pixel, 4-byte bitmap this is 2 * 400 +
        // 10 * 4 = 840 bytes in.
        const std::uint8_t* pixel = m_data + std::size_t(y) * m_lineWidth + std::size_t(x) * m_bytesPerPixel;
        // A pixel narrower than a colour gives only the bytes it has: the rest would lie in
        // the next pixel or past the buffer.
        std::uint8_t bytes[3]{};
        // A 32-bit pixel gives its first three bytes and drops the fourth; a 16-bit pixel gives
        // two bytes and a zero.
        std::memcpy(bytes, pixel, std::min<std::size_t>(m_bytesPerPixel, sizeof(bytes)));
        return MMRGBColor{bytes[0], bytes[1], bytes[2]};
    }

    void Bitmap::CopyFromImageBuffer(const std::uint8_t* source)
    {
        // Copies the whole array, so `source` must hold at least GetSize() bytes.
        CopyFromImageBuffer(source, GetSize());
    }

    void Bitmap::CopyFromImageBuffer(const std::uint8_t* source, std::uint64_t bytes)
    {
        ORVIA_ASSERT(bytes <= GetSize(), "Buffer overflow detected.");
        // Skipped for zero, so an empty bitmap's null m_data is never passed to memcpy.
        if (bytes != 0)
        {
            std::memcpy(m_data, source, bytes);
        }
    }

    void Bitmap::ForEachPixel(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                              const PixelFunction& function)
    {
        // The colour reference covers three bytes: laid over narrower pixels it would reach
        // past the buffer.
        if (m_bytesPerPixel < sizeof(MMRGBColor))
        {
            return;
        }
        // The end is taken in 16 bits on purpose: a rectangle reaching past 65535 wraps.
        const std::uint16_t endX = std::min(static_cast<std::uint16_t>(x + w), m_width);
        const std::uint16_t endY = std::min(static_cast<std::uint16_t>(y + h), m_height);
        for (std::uint16_t row = y; row < endY; ++row)
        {
            std::uint8_t* line = m_data + std::size_t(row) * m_lineWidth;
            for (std::uint16_t column = x; column < endX; ++column)
            {
                // The colour reference aliases the pixel's first three bytes, so writes through it
                // change the bitmap in place.
                function(column, row, *reinterpret_cast<MMRGBColor*>(line + std::size_t(column) * m_bytesPerPixel));
            }
        }
    }

    void Bitmap::ForEachPixel(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                              const ConstPixelFunction& function) const
    {
        // Reuses the mutable walk; the lambda passes the colour on as a const reference, so the
        // callback cannot write through it.
        const_cast<Bitmap*>(this)->ForEachPixel(
            x, y, w, h, [&function](std::uint16_t column, std::uint16_t row, MMRGBColor& color) {
                function(column, row, color);
            });
    }

    Bitmap Bitmap::GetSubBitmap(int x, int y, std::uint16_t w, std::uint16_t h) const
    {
        // The copy takes this bitmap's depth, so its line width is w * m_bytesPerPixel.
        Bitmap result(w, h, m_bitsPerPixel);
        // A zero-sized or refused copy is returned empty.
        if (result.GetSize() == 0)
        {
            return result;
        }
        // Zeroed first, so the part outside this bitmap reads as zero.
        std::memset(result.m_data, 0, result.GetSize());

        // The intersection in 64 bits, so that x + w cannot overflow near INT_MAX.
        const std::int64_t left = std::max<std::int64_t>(x, 0);
        const std::int64_t top = std::max<std::int64_t>(y, 0);
        // For example, x = -5 and w = 20 on a width of 10 give left = 0 and right = min(15, 10) =
        // 10.
        const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + w, m_width);
        const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + h, m_height);
        // With no overlap, or no source pixels, the all-zero copy is returned.
        if (!HasPixels() || left >= right || top >= bottom)
        {
            return result;
        }
        const std::size_t rowBytes = std::size_t(right - left) * m_bytesPerPixel;
        for (std::int64_t row = top; row < bottom; ++row)
        {
            const std::uint8_t* source = m_data + std::size_t(row) * m_lineWidth + std::size_t(left) * m_bytesPerPixel;
            // row - y and left - x are the offsets inside the copy. With x = -5, the first copied
            // pixel lands at column 5.
            std::uint8_t* target = result.m_data + std::size_t(row - y) * result.m_lineWidth +
                                   std::size_t(left - x) * m_bytesPerPixel;
            std::memcpy(target, source, rowBytes);
        }
        return result;
    }
}
