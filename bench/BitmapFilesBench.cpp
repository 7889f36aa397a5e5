// Saving a screen capture as PNG and as BMP, at full-HD and 4K sizes.

#include "Multimedia/Bitmap.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestBitmap.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{
    using Orvia::Multimedia::Bitmap;

    // Looks like a desktop to the compressor: a gradient wallpaper, flat window areas with
    // rows of "text", and one noisy photo-like area.
    Bitmap MakeCaptureLikeBitmap(std::uint16_t width, std::uint16_t height)
    {
        struct Colour
        {
            std::uint32_t r, g, b;
        };
        // The pixels are made row by row, left to right: each draws the next noise value.
        std::uint32_t noise = 2463534242u;
        const auto colourAt = [&noise, width, height](int xAt, int yAt) -> Colour {
            const auto x = static_cast<std::uint32_t>(xAt);
            const auto y = static_cast<std::uint32_t>(yAt);
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const bool inWindow = x > width / 8 && x < width * 5 / 8 && y > height / 8 && y < height * 7 / 8;
            const bool inPhoto = x > width * 5 / 8 && x < width * 7 / 8 && y > height / 4 && y < height * 3 / 4;
            if (inPhoto)
            {
                return {(noise >> 16) & 0xFF, (noise >> 8) & 0xFF, noise & 0xFF};
            }
            if (inWindow)
            {
                const bool text = (y / 4) % 5 == 0 && (noise & 3) == 0;
                const std::uint32_t value = text ? 30 : 245;
                return {value, value, value};
            }
            return {40, 60 + x * 60 / width, 120 + y * 100 / height};
        };
        return Orvia::Tests::MakeBitmapOfColours(width, height, 32, colourAt);
    }

    template <bool (Bitmap::*Save)(const std::filesystem::path&) const>
    void BM_Save(benchmark::State& state)
    {
        const Bitmap bitmap =
            MakeCaptureLikeBitmap(static_cast<std::uint16_t>(state.range(0)), static_cast<std::uint16_t>(state.range(1)));
        const Orvia::Tests::TempFolder folder;
        const std::string path = folder.GetPath() + "/capture";
        for (auto _ : state)
        {
            if (!(bitmap.*Save)(path))
            {
                state.SkipWithError("saving failed");
                break;
            }
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bitmap.GetSize()));
        state.counters["fileBytes"] = static_cast<double>(std::filesystem::file_size(path));
    }

    void Sizes(benchmark::internal::Benchmark* benchmark)
    {
        benchmark->Args({1920, 1080})->Args({3840, 2160})->ArgNames({"width", "height"})->Unit(benchmark::kMillisecond);
    }
}

BENCHMARK(BM_Save<&Bitmap::SaveAsPng>)->Name("SaveAsPng")->Apply(Sizes);
BENCHMARK(BM_Save<&Bitmap::SaveToFile>)->Name("SaveToFileBmp")->Apply(Sizes);
