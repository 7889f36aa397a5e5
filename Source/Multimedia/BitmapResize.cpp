/*
 * Rescales a bitmap's pixels to new dimensions with a nearest, bilinear or box sampler. Resize
 * allocates a zeroed target of the new size and the same depth, fills a Scaling with both buffers
 * and the source-to-target ratios, and hands it to the sampler chosen by the type. The result then
 * replaces the bitmap. Each sampler maps target pixel (j, i) to source position (j × ratioX, i ×
 * ratioY) and reads the source only through SourcePixel.
 */
#include "Multimedia/Bitmap.hpp"

#include "System/Log/Log.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::Multimedia
{
    namespace
    {
        // The geometry of one resize. Sample positions are truncated and, as a guard against
        // rounding, kept inside the source.
        struct Scaling
        {
            const std::uint8_t* source;
            std::uint16_t sourceWidth;
            std::uint16_t sourceHeight;
            std::uint16_t sourceLineWidth;
            std::uint8_t* target;
            std::uint16_t targetWidth;
            std::uint16_t targetHeight;
            std::uint16_t targetLineWidth;
            std::uint8_t bytesPerPixel;
            // Source size divided by target size. A ratio above 1 shrinks and one below 1
            // enlarges; for example, 10 columns to 4 gives 2.5.
            float ratioX;
            float ratioY;

            const std::uint8_t* SourcePixel(std::uint32_t x, std::uint32_t y) const
            {
                x = std::min<std::uint32_t>(x, sourceWidth - 1u);
                y = std::min<std::uint32_t>(y, sourceHeight - 1u);
                return source + std::size_t(y) * sourceLineWidth + std::size_t(x) * bytesPerPixel;
            }

            // No clamping here: callers keep j below targetWidth and i below targetHeight.
            std::uint8_t* TargetPixel(std::uint32_t x, std::uint32_t y) const
            {
                return target + std::size_t(y) * targetLineWidth + std::size_t(x) * bytesPerPixel;
            }
        };

        // Truncates and never rounds, so 14.9 becomes 14. The inputs are weighted averages of
        // bytes, so they stay within 0 to 255.
        std::uint8_t ToByte(float value)
        {
            return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value));
        }

        void ScaleNearest(const Scaling& s)
        {
            std::uint32_t previousRow = 0;
            for (std::uint32_t i = 0; i < s.targetHeight; ++i)
            {
                const auto sourceRow = static_cast<std::uint32_t>(float(i) * s.ratioY);
                // Rows that sample the same source row are equal: copy the finished one.
                if (i != 0 && sourceRow == previousRow)
                {
                    // Example: height 2 to 4 gives ratioY 0.5 and source rows 0, 0, 1, 1, so
                    // target rows 1 and 3 are copies. The i != 0 test stops row 0 from copying,
                    // because previousRow starts at 0 before any row is finished.
                    std::memcpy(s.TargetPixel(0, i), s.TargetPixel(0, i - 1), s.targetLineWidth);
                    continue;
                }
                previousRow = sourceRow;
                for (std::uint32_t j = 0; j < s.targetWidth; ++j)
                {
                    const auto sourceColumn = static_cast<std::uint32_t>(float(j) * s.ratioX);
                    std::memcpy(s.TargetPixel(j, i), s.SourcePixel(sourceColumn, sourceRow), s.bytesPerPixel);
                }
            }
        }

        void ScaleBilinear(const Scaling& s)
        {
            // Other depths return with the target still zeroed by Resize.
            if (s.bytesPerPixel != 3 && s.bytesPerPixel != 4)
            {
                return;
            }
            for (std::uint32_t i = 0; i < s.targetHeight; ++i)
            {
                const float fy = float(i) * s.ratioY;
                const auto y0 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(fy));
                // y1 is the next source row, held at the last row so that the bottom edge blends
                // with itself. Enlarging 2 rows to 4 gives fy 1.5 at i = 3, and both y0 and y1 are
                // 1.
                const std::uint32_t y1 = std::min<std::uint32_t>(y0 + 1u, s.sourceHeight - 1u);
                // wy is the weight of row y1: fy 1.25 gives row 1 a weight of 0.75 and row y1 a
                // weight of 0.25.
                const float wy = fy - float(y0);
                for (std::uint32_t j = 0; j < s.targetWidth; ++j)
                {
                    const float fx = float(j) * s.ratioX;
                    const auto x0 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(fx));
                    const std::uint32_t x1 = std::min<std::uint32_t>(x0 + 1u, s.sourceWidth - 1u);
                    const float wx = fx - float(x0);
                    const std::uint8_t* p00 = s.SourcePixel(x0, y0);
                    const std::uint8_t* p10 = s.SourcePixel(x1, y0);
                    const std::uint8_t* p01 = s.SourcePixel(x0, y1);
                    const std::uint8_t* p11 = s.SourcePixel(x1, y1);
                    std::uint8_t* out = s.TargetPixel(j, i);
                    for (std::uint32_t c = 0; c < s.bytesPerPixel; ++c)
                    {
                        // Blends horizontally first and truncates each intermediate to a byte,
                        // then blends vertically. With p00 10, p10 21 and wx 0.5, top is 15, since
                        // 15.5 is truncated.
                        const std::uint8_t top = ToByte(float(p00[c]) * (1.0f - wx) + float(p10[c]) * wx);
                        const std::uint8_t bottom = ToByte(float(p01[c]) * (1.0f - wx) + float(p11[c]) * wx);
                        out[c] = ToByte(float(top) * (1.0f - wy) + float(bottom) * wy);
                    }
                }
            }
        }

        void ScaleBox(const Scaling& s)
        {
            // Boxes are the truncated ratios. From 10 columns to 3, ratioX is 3.33 and the boxes
            // are 3 wide, covering columns 0 to 8, so column 9 is never read.
            const auto boxWidth = static_cast<std::uint32_t>(s.ratioX);
            const auto boxHeight = static_cast<std::uint32_t>(s.ratioY);
            const std::uint32_t area = boxWidth * boxHeight;
            // Enlarging gives an empty box: there is nothing to average, the result stays 0.
            if (area == 0)
            {
                return;
            }
            // 64-bit sums: a 32-bit sum would wrap for boxes above 2^24 pixels.
            std::vector<std::uint64_t> sums(s.bytesPerPixel);
            for (std::uint32_t i = 0; i < s.targetHeight; ++i)
            {
                // Rows start at trunc(i × ratioY), while columns start at j × boxWidth. From 11
                // pixels to 3, rows start at 0, 3 and 7, and columns at 0, 3 and 6.
                const auto firstRow = static_cast<std::uint32_t>(float(i) * s.ratioY);
                for (std::uint32_t j = 0; j < s.targetWidth; ++j)
                {
                    std::fill(sums.begin(), sums.end(), 0);
                    for (std::uint32_t row = firstRow; row < firstRow + boxHeight; ++row)
                    {
                        for (std::uint32_t column = j * boxWidth; column < (j + 1) * boxWidth; ++column)
                        {
                            const std::uint8_t* pixel = s.SourcePixel(column, row);
                            for (std::uint32_t c = 0; c < s.bytesPerPixel; ++c)
                            {
                                sums[c] += pixel[c];
                            }
                        }
                    }
                    std::uint8_t* out = s.TargetPixel(j, i);
                    for (std::uint32_t c = 0; c < s.bytesPerPixel; ++c)
                    {
                        // The average is truncated: a sum of 766 over an area of 3 gives 255.33,
                        // which becomes 255.
                        out[c] = ToByte(float(sums[c]) / float(area));
                    }
                }
            }
        }
    }

    void Bitmap::Resize(std::uint16_t newWidth, std::uint16_t newHeight, ScalingType type)
    {
        Bitmap result(newWidth, newHeight, m_bitsPerPixel);
        if (result.GetSize() != 0)
        {
            // Zeroing first means that a sampler that returns early, or a type the switch does not
            // match, leaves every byte at 0.
            std::memset(result.m_data, 0, result.GetSize());
        }
        // An empty source has nothing to sample; its scaled copy stays zero.
        if (result.GetSize() != 0 && HasPixels())
        {
            const Scaling scaling{m_data,
                                  m_width,
                                  m_height,
                                  m_lineWidth,
                                  result.m_data,
                                  newWidth,
                                  newHeight,
                                  result.m_lineWidth,
                                  m_bytesPerPixel,
                                  float(m_width) / float(newWidth),
                                  float(m_height) / float(newHeight)};
            switch (type)
            {
            case ScalingType::Nearest: ScaleNearest(scaling); break;
            case ScalingType::Bilinear: ScaleBilinear(scaling); break;
            case ScalingType::Box: ScaleBox(scaling); break;
            }
        }
        *this = std::move(result);
    }
}
