#pragma once

#include "Multimedia/MMRGBColor.hpp"
#include "System/Math/Coordinate2.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Orvia::Multimedia
{
    // An owned block of pixels, rows top to bottom without padding, every pixel in
    // blue-green-red(-alpha) order. Move-only.
    class Bitmap
    {
    public:
        enum class ScalingType : std::uint8_t
        {
            Nearest = 0,
            Bilinear = 1,
            Box = 2,
        };

        using PixelFunction = std::function<void(std::uint16_t, std::uint16_t, MMRGBColor&)>;
        using ConstPixelFunction = std::function<void(std::uint16_t, std::uint16_t, const MMRGBColor&)>;

        // The largest line the 16-bit line width can describe.
        static constexpr std::uint32_t s_maxLineWidth = 0xFFFF;

        Bitmap() = default;
        // The pixel bytes are left uninitialised.
        Bitmap(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel);
        Bitmap(Bitmap&& other) noexcept;
        Bitmap& operator=(Bitmap&& other) noexcept;
        Bitmap(const Bitmap&) = delete;
        Bitmap& operator=(const Bitmap&) = delete;
        ~Bitmap();

        // Reallocates unless the size is unchanged; the new pixels are uninitialised.
        // A line wider than `s_maxLineWidth` bytes, or memory that cannot be had, is refused:
        // the bitmap is left empty and the result is false.
        bool SetSize(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel);
        void Release();
        // The caller owns the returned array (delete[]); the bitmap is left empty.
        std::uint8_t* DetachData();

        std::uint8_t* GetData() { return m_data; }
        const std::uint8_t* GetData() const { return m_data; }
        std::uint16_t GetWidth() const { return m_width; }
        std::uint16_t GetHeight() const { return m_height; }
        std::uint16_t GetLineWidth() const { return m_lineWidth; }
        std::uint8_t GetBitsPerPixel() const { return m_bitsPerPixel; }
        std::uint8_t GetBytesPerPixel() const { return m_bytesPerPixel; }
        std::uint64_t GetSize() const { return std::uint64_t{m_lineWidth} * m_height; }

        bool IsPointInBounds(int x, int y) const;
        // The pixel's first three bytes; a narrower pixel's missing bytes read as 0.
        MMRGBColor GetColorAtPoint(int x, int y) const;

        void CopyFromImageBuffer(const std::uint8_t* source);
        void CopyFromImageBuffer(const std::uint8_t* source, std::uint64_t bytes);

        // Visits the part of the rectangle inside the bitmap, row by row. Pixels narrower
        // than a colour (below 24 bits) are not visited.
        void ForEachPixel(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                          const PixelFunction& function);
        void ForEachPixel(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
                          const ConstPixelFunction& function) const;

        // A w x h copy of the rectangle at (x, y); what lies outside this bitmap is zero.
        Bitmap GetSubBitmap(int x, int y, std::uint16_t w, std::uint16_t h) const;
        void Resize(std::uint16_t newWidth, std::uint16_t newHeight, ScalingType type);
        // Zeroes every pixel whose membership in the polygon equals `inside`: false
        // clears the outside, true the inside.
        void ClearPixel(const std::vector<System::Math::Coordinate2>& points, bool inside);

        // Chooses the reader by the path's extension, "bmp" or "png".
        bool LoadFromFile(const std::filesystem::path& path);
        // Reads a BMP image held in memory.
        bool LoadFromMemory(const std::uint8_t* bytes, std::uint64_t size);
        bool LoadFromPng(const std::filesystem::path& path);
        // Both writers put a whole image at the path or leave the path as it was, also when the
        // process ends during the write; a link there is replaced, not written through. Writes
        // a BMP image.
        bool SaveToFile(const std::filesystem::path& path) const;
        bool SaveAsPng(const std::filesystem::path& path) const;
        // The same into the file `name` of the folder open at `folder`, reached through the
        // folder: a folder whose path is near PATH_MAX takes the file as any other does.
        bool SaveToFileAt(int folder, const std::string& name) const;
        bool SaveAsPngAt(int folder, const std::string& name) const;

    private:
        void Take(Bitmap& other);
        void ClearFields();
        bool HasPixels() const { return m_data != nullptr && m_width != 0 && m_height != 0; }

        std::uint8_t* m_data = nullptr;
        std::uint16_t m_width = 0;
        std::uint16_t m_height = 0;
        std::uint16_t m_lineWidth = 0;
        std::uint8_t m_bitsPerPixel = 0;
        std::uint8_t m_bytesPerPixel = 0;
    };
}
