/*
 * Zeroes the pixels of a 24- or 32-bit bitmap that lie inside, or outside, a polygon given by its
 * vertices. Rows are handled one at a time: RowMask collects where the polygon's edges cross the
 * row, pairs the sorted crossings into spans and marks their columns, and ClearPixel then clears
 * each pixel whose mark matches the chosen side. One RowMask is reused for all rows, so Build must
 * run for a row before IsMarked is asked about it.
 */
#include "Multimedia/Bitmap.hpp"

#include "System/Log/Log.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::Multimedia
{
    namespace
    {
        using System::Math::Coordinate2;

        // The polygon's mask of one row, built by an even-odd scan-line fill.
        class RowMask
        {
        public:
            explicit RowMask(std::uint16_t width) : m_marks(width), m_lastColumn(std::int64_t{width} - 1) {}

            void Build(const std::vector<Coordinate2>& points, std::int64_t y)
            {
                std::fill(m_marks.begin(), m_marks.end(), 0);
                m_crossings.clear();
                for (std::size_t k = 0; k < points.size(); ++k)
                {
                    // The modulo joins the last vertex back to the first, which closes the
                    // polygon. With no points the loop does not run and the row stays unmarked.
                    AddEdge(points[k], points[(k + 1) % points.size()], y);
                }
                std::sort(m_crossings.begin(), m_crossings.end());
                for (std::size_t i = 0; i < m_crossings.size(); i += 2)
                {
                    // Sorted crossings pair up as entry and exit, and a span includes both of its
                    // ends. Example: a square from (2,0) to (6,4) crosses row 1 at columns 2 and
                    // 6, so columns 2 through 6 are marked.
                    const std::int64_t end = i + 1 < m_crossings.size() ? m_crossings[i + 1] : m_lastColumn;
                    Mark(m_crossings[i], end);
                }
            }

            bool IsMarked(std::size_t column) const { return m_marks[column] != 0; }

        private:
            void AddEdge(const Coordinate2& p, const Coordinate2& q, std::int64_t y)
            {
                // An edge counts only when one endpoint has y at or past the row and the other
                // does not. A vertex lying on the row is then counted once, not by both edges
                // meeting there, and horizontal edges never count.
                if ((p.y >= y) != (q.y >= y))
                {
                    // Differences in 64 bits: far-away points must not overflow 32 bits.
                    const double dx = double(std::int64_t{q.x} - p.x);
                    const double dy = double(std::int64_t{q.y} - p.y);
                    const double column = std::trunc((double(y) - double(p.y)) * dx / dy + double(p.x));
                    // Clamped as a double, so that the conversion stays in range.
                    m_crossings.push_back(static_cast<std::int64_t>(
                        std::clamp(column, -double(std::uint64_t{1} << 40), double(m_lastColumn))));
                }
                else if (y == 0 && p.y == 0 && q.y == 0)
                {
                    // A horizontal edge on the top row crosses nothing, yet it belongs to the polygon.
                    Mark(std::min(p.x, q.x), std::max(p.x, q.x));
                }
            }

            void Mark(std::int64_t first, std::int64_t last)
            {
                // A span may start left of the image or end right of it. Clamping keeps the writes
                // inside m_marks, and a span lying wholly outside gives first > last and marks
                // nothing.
                first = std::max<std::int64_t>(first, 0);
                last = std::min(last, m_lastColumn);
                for (std::int64_t column = first; column <= last; ++column)
                {
                    m_marks[std::size_t(column)] = 1;
                }
            }

            std::vector<std::uint8_t> m_marks;
            std::vector<std::int64_t> m_crossings;
            std::int64_t m_lastColumn;
        };
    }

    void Bitmap::ClearPixel(const std::vector<Coordinate2>& points, bool inside)
    {
        if (!HasPixels() || (m_bytesPerPixel != 3 && m_bytesPerPixel != 4))
        {
            return;
        }
        RowMask mask(m_width);
        for (std::uint32_t y = 0; y < m_height; ++y)
        {
            mask.Build(points, y);
            std::uint8_t* line = m_data + std::size_t(y) * m_lineWidth;
            for (std::size_t x = 0; x < m_width; ++x)
            {
                // With inside true the polygon's pixels are zeroed, and with false every other
                // pixel is. An empty point list marks nothing, so false then clears the whole
                // image.
                if (mask.IsMarked(x) == inside)
                {
                    std::memset(line + x * m_bytesPerPixel, 0, m_bytesPerPixel);
                }
            }
        }
    }
}
