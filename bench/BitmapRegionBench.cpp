// The magnifier's work on every pointer move: a region cut out of a full-HD capture, and
// the region scaled, at the sizes the magnifier uses.

#include "Multimedia/Bitmap.hpp"
#include "Support/TestBitmap.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

namespace
{
    using Orvia::Multimedia::Bitmap;

    Bitmap MakeFilledBitmap(std::uint16_t width, std::uint16_t height)
    {
        return Orvia::Tests::MakeBitmap(width, height, 32, [](std::size_t i) { return i * 31 + i / 4096; });
    }

    // A square region of range(0) pixels; range(1) set puts its centre on the capture's top-left
    // pixel, so that three quarters of it lie outside.
    void BM_GetSubBitmap(benchmark::State& state)
    {
        const Bitmap capture = MakeFilledBitmap(1920, 1080);
        const auto size = static_cast<std::uint16_t>(state.range(0));
        const int x = state.range(1) != 0 ? -size / 2 : 960 - size / 2;
        const int y = state.range(1) != 0 ? -size / 2 : 540 - size / 2;
        for (auto _ : state)
        {
            Bitmap region = capture.GetSubBitmap(x, y, size, size);
            benchmark::DoNotOptimize(region.GetData());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size * size * 4);
    }
    BENCHMARK(BM_GetSubBitmap)->ArgsProduct({{64, 128, 256, 512}, {0, 1}});

    // A square of range(0) pixels scaled to range(1) pixels a side.
    template <Bitmap::ScalingType Type>
    void BM_Resize(benchmark::State& state)
    {
        const Bitmap source = MakeFilledBitmap(static_cast<std::uint16_t>(state.range(0)),
                                               static_cast<std::uint16_t>(state.range(0)));
        const auto target = static_cast<std::uint16_t>(state.range(1));
        for (auto _ : state)
        {
            state.PauseTiming();
            Bitmap bitmap(source.GetWidth(), source.GetHeight(), source.GetBitsPerPixel());
            std::memcpy(bitmap.GetData(), source.GetData(), source.GetSize());
            state.ResumeTiming();
            bitmap.Resize(target, target, Type);
            benchmark::DoNotOptimize(bitmap.GetData());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * target * target * 4);
    }
    // Box shrinks the region of a capture shown at half or a quarter of its size.
    BENCHMARK(BM_Resize<Bitmap::ScalingType::Box>)->Args({128, 64})->Args({256, 128})->Args({512, 128});
    BENCHMARK(BM_Resize<Bitmap::ScalingType::Nearest>)->Args({64, 256})->Args({256, 128});
    BENCHMARK(BM_Resize<Bitmap::ScalingType::Bilinear>)->Args({64, 256})->Args({256, 128});
}
