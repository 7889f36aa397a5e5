// Saving a screen capture as PNG and as BMP, at full-HD and 4K sizes.

#include "Multimedia/Bitmap.hpp"
#include "Support/TempFolder.hpp"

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
        Bitmap bitmap(width, height, 32);
        std::uint32_t noise = 2463534242u;
        for (std::uint32_t y = 0; y < height; ++y)
        {
            std::uint8_t* pixel = bitmap.GetData() + std::size_t(y) * bitmap.GetLineWidth();
            for (std::uint32_t x = 0; x < width; ++x, pixel += 4)
            {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const bool inWindow = x > width / 8 && x < width * 5 / 8 && y > height / 8 && y < height * 7 / 8;
                const bool inPhoto = x > width * 5 / 8 && x < width * 7 / 8 && y > height / 4 && y < height * 3 / 4;
                if (inPhoto)
                {
                    pixel[0] = static_cast<std::uint8_t>(noise);
                    pixel[1] = static_cast<std::uint8_t>(noise >> 8);
                    pixel[2] = static_cast<std::uint8_t>(noise >> 16);
                }
                else if (inWindow)
                {
                    const bool text = (y / 4) % 5 == 0 && (noise & 3) == 0;
                    const std::uint8_t value = text ? 30 : 245;
                    pixel[0] = pixel[1] = pixel[2] = value;
                }
                else
                {
                    pixel[0] = static_cast<std::uint8_t>(120 + y * 100 / height);
                    pixel[1] = static_cast<std::uint8_t>(60 + x * 60 / width);
                    pixel[2] = 40;
                }
                pixel[3] = 0xFF;
            }
        }
        return bitmap;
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
