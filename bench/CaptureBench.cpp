// Capturing a whole display into the caller's memory, at full-HD and 4K sizes, from a private Xvfb.

#include "Support/TestApplication.hpp"
#include "Support/XServer.hpp"
#include "System/Desktop/CaptureContext.hpp"
#include "System/Device/Display/DisplayCache.hpp"

#include <X11/Xlib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
    using namespace Orvia::System;
    using Device::Display::Buffer;
    using Device::Display::CaptureContext;
    using Device::Display::DisplayCache;

    Orvia::Tests::TestApplication s_application;

    // A server whose one monitor is the whole screen, and the display cache that lists it.
    class CaptureSetup
    {
    public:
        CaptureSetup(int width, int height)
            : m_server(Orvia::Tests::XServerOptions{std::to_string(width) + "x" + std::to_string(height) + "x24", {}}),
              m_display(Orvia::Tests::OpenDisplay(m_server.GetDisplayName()))
        {
            m_handle = m_display.get();
            s_application.m_display = &m_handle;
            s_application.m_displaySystem = Runtime::SystemHandle<DisplayCache>(
                new DisplayCache, [](DisplayCache* cache) { Runtime::Application::Destruct(cache); });
            s_application.m_displaySystem->Initialize(nullptr);
        }

        ~CaptureSetup()
        {
            s_application.m_displaySystem.reset();
            s_application.m_display = nullptr;
        }

    private:
        Orvia::Tests::XServer m_server;
        Orvia::Tests::DisplayPointer m_display;
        ::Display* m_handle = nullptr;
    };

    void BM_CaptureDisplay(benchmark::State& state)
    {
        const auto width = static_cast<int>(state.range(0));
        const auto height = static_cast<int>(state.range(1));
        const CaptureSetup setup(width, height);
        CaptureContext context;
        if (!context.Initialize(1, Math::Rectangle{0, 0, width, height}))
        {
            state.SkipWithError("no display to capture");
            return;
        }
        // Sized once, as a caller that captures repeatedly would keep it.
        std::vector<unsigned char> pixels;
        const auto intoPixels = [&pixels](std::uint16_t, std::uint16_t, std::uint64_t byteCount) {
            pixels.resize(byteCount);
            return Buffer<unsigned char>(pixels.data(), pixels.size());
        };
        for (auto _ : state)
        {
            pixels.clear();
            context.Capture(intoPixels);
            if (pixels.empty())
            {
                state.SkipWithError("the capture failed");
                break;
            }
            benchmark::DoNotOptimize(pixels.data());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
    }
}

BENCHMARK(BM_CaptureDisplay)
    ->Name("CaptureDisplay")
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->ArgNames({"width", "height"})
    ->Unit(benchmark::kMillisecond);
