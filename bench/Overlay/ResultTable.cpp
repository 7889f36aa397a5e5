/*
 * Turns each size's samples into one column of a Markdown table, where every row pairs a label
 * with a Cell that maps that size's samples and dimensions to its text. Most cells show the median
 * of one named series, scaled and suffixed with a unit, and fall back to "n/a" when the series is
 * missing or empty. PrintTable writes the header, then each row across the sizes in order, then
 * the notes.
 */
#include "ResultTable.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace OrviaBench
{
    namespace
    {
        using Cell = std::function<std::string(const Samples&, const Size&)>;

        struct Row
        {
            std::string label;
            Cell cell;
        };

        // Sorts a copy of the series and takes the middle value, or the mean of the two middle
        // ones for an even count: {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
        std::optional<double> Median(const Samples& samples, const std::string& name)
        {
            const auto found = samples.find(name);
            if (found == samples.end() || found->second.empty())
            {
                return std::nullopt;
            }
            std::vector<double> values = found->second;
            std::sort(values.begin(), values.end());
            const std::size_t middle = values.size() / 2;
            return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
        }

        // Multiplies by scale before printing, so a series stored in seconds shows in milliseconds
        // with scale 1000: 0.0123 at one decimal prints "12.3 ms".
        std::string Format(std::optional<double> value, const char* unit, double scale = 1.0, int decimals = 2)
        {
            if (!value)
            {
                return "n/a";
            }
            char text[64];
            std::snprintf(text, sizeof(text), "%.*f%s", decimals, *value * scale, unit);
            return text;
        }

        // Empty when either side is missing or the divisor is not positive, so the cell reads
        // "n/a" instead of dividing by zero.
        std::optional<double> Ratio(std::optional<double> a, std::optional<double> b)
        {
            return a && b && *b > 0 ? std::optional<double>(*a / *b) : std::nullopt;
        }

        // The lambda copies name, so the cell keeps the series name after the argument is gone.
        Cell Shown(const std::string& name, const char* unit, double scale, int decimals)
        {
            return [=](const Samples& samples, const Size&) { return Format(Median(samples, name), unit, scale, decimals); };
        }

        Cell InSeconds(const std::string& name) { return Shown(name, " s", 1.0, 2); }
        Cell InMilliseconds(const std::string& name) { return Shown(name, " ms", 1000.0, 1); }
        Cell InCores(const std::string& name) { return Shown(name, " cores", 1.0, 3); }
        Cell InMebibytes(const std::string& name) { return Shown(name, " MiB", 1.0, 0); }

        // The overlay's median peak plus three screen-sized captures of 4 bytes per pixel. For
        // 1920x1080 a capture is 8294400 / 1048576 ≈ 7.91 MiB, and a bare median of 50 reads "74
        // MiB (50 MiB + 3 × 8 MiB)", with each part rounded on its own.
        std::string MemoryGoal(const Samples& samples, const Size& size)
        {
            const std::optional<double> bare = Median(samples, "overlay memory");
            if (!bare)
            {
                return "n/a";
            }
            const double capture = 4.0 * size.width * size.height / (1024.0 * 1024.0);
            return Format(*bare + 3.0 * capture, " MiB", 1.0, 0) + " (" + Format(*bare, " MiB", 1.0, 0) + " + 3 × " +
                   Format(capture, " MiB", 1.0, 0) + ")";
        }

        // Rows print in this order, and each name must match a name the runs add to Samples
        // exactly, or the cell prints "n/a".
        std::vector<Row> Rows()
        {
            return {
                {"Pallwick: launch → overlay window mapped", InSeconds("pallwick mapped")},
                {"Pallwick: launch → first frame (probe pixel dimmed)", InSeconds("pallwick frame")},
                {"bare GL overlay: launch → window mapped", InSeconds("overlay mapped")},
                {"bare GL overlay: launch → first frame", InSeconds("overlay frame")},
                {"first frame, Pallwick ÷ bare overlay (goal ≤ 1.2)",
                 [](const Samples& samples, const Size&) {
                     return Format(Ratio(Median(samples, "pallwick frame"), Median(samples, "overlay frame")), "×");
                 }},
                {"Pallwick: idle CPU over one second (goal ≤ 0.05)", InCores("pallwick idle")},
                {"bare GL overlay: idle CPU", InCores("overlay idle")},
                {"Pallwick: peak memory, with both snips", InMebibytes("pallwick memory")},
                {"bare GL overlay: peak memory", InMebibytes("overlay memory")},
                {"goal: bare overlay peak + 3 × capture", MemoryGoal},
                {"Pallwick: release → files written, 800x600", InMilliseconds("pallwick snip region")},
                {"Pallwick: release → files written, full display", InMilliseconds("pallwick snip full")},
                {"scrot: launch → exit, 800x600", InMilliseconds("scrot region")},
                {"scrot: launch → exit, full display", InMilliseconds("scrot full")},
                {"maim: launch → exit, 800x600", InMilliseconds("maim region")},
                {"maim: launch → exit, full display", InMilliseconds("maim full")},
                {"bare XShmGetImage, full display, new segment", InMilliseconds("xshm")},
                {"bare XShmGetImage, full display, same segment again", InMilliseconds("xshm again")},
                {"bare XGetImage, full display", InMilliseconds("xgetimage")},
            };
        }

        // After the label column's "|---|", the separator gets one "---|" per size, so its column
        // count matches the rows.
        void PrintHeader(const std::vector<Size>& sizes)
        {
            std::printf("| figure (median) |");
            for (const Size& size : sizes)
            {
                std::printf(" %s |", size.Text().c_str());
            }
            std::printf("\n|---|");
            for (std::size_t index = 0; index < sizes.size(); ++index)
            {
                std::printf("---|");
            }
            std::printf("\n");
        }
    }

    // results is read at each size's position, so it needs at least as many entries as sizes.
    void PrintTable(const std::vector<Size>& sizes, const std::vector<Samples>& results,
                    const std::vector<std::string>& notes)
    {
        PrintHeader(sizes);
        for (const Row& row : Rows())
        {
            std::printf("| %s |", row.label.c_str());
            for (std::size_t index = 0; index < sizes.size(); ++index)
            {
                std::printf(" %s |", row.cell(results[index], sizes[index]).c_str());
            }
            std::printf("\n");
        }
        for (const std::string& note : notes)
        {
            std::printf("\n%s\n", note.c_str());
        }
    }
}
