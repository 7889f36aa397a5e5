// Capturing a whole display into a bitmap, at full-HD and 4K sizes, from a private Xvfb: through
// shared memory and over the socket side by side, beside the floor that shared memory sets (a bare
// XShmGetImage plus one copy of its bytes).

#include "Multimedia/Bitmap.hpp"
#include "Support/TestApplication.hpp"
#include "Support/XServer.hpp"
#include "System/Device/Display/CaptureContext.hpp"
#include "System/Device/Display/DisplayCache.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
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
        CaptureSetup(int width, int height, bool sharedMemory = true)
            : m_server(Orvia::Tests::XServerOptions{
                  std::to_string(width) + "x" + std::to_string(height) + "x24",
                  sharedMemory ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"}}),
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

        ::Display* GetDisplay() const { return m_handle; }

    private:
        Orvia::Tests::XServer m_server;
        Orvia::Tests::DisplayPointer m_display;
        ::Display* m_handle = nullptr;
    };

    // The capture as the snipping tool takes it: into a bitmap's own storage. The bitmap and
    // the context are kept, as a caller that captures repeatedly would keep them.
    void CaptureIntoBitmap(benchmark::State& state, bool sharedMemory)
    {
        const auto width = static_cast<int>(state.range(0));
        const auto height = static_cast<int>(state.range(1));
        const CaptureSetup setup(width, height, sharedMemory);
        CaptureContext context;
        if (!context.Initialize(1, Math::Rectangle{0, 0, width, height}))
        {
            state.SkipWithError("no display to capture");
            return;
        }
        Orvia::Multimedia::Bitmap bitmap;
        const auto intoBitmap = [&bitmap](std::uint16_t w, std::uint16_t h, std::uint64_t) {
            if (!bitmap.SetSize(w, h, 32))
            {
                return Buffer<unsigned char>();
            }
            return Buffer<unsigned char>(bitmap.GetData(), bitmap.GetSize());
        };
        // The first capture maps the bitmap's and the segment's pages; the floor below starts
        // with its copy's pages mapped as well.
        context.Capture(intoBitmap);
        for (auto _ : state)
        {
            context.Capture(intoBitmap);
            if (bitmap.GetSize() == 0)
            {
                state.SkipWithError("the capture failed");
                break;
            }
            benchmark::DoNotOptimize(bitmap.GetData());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
    }

    void BM_CaptureXShm(benchmark::State& state)
    {
        CaptureIntoBitmap(state, true);
    }

    void BM_CaptureXGetImage(benchmark::State& state)
    {
        CaptureIntoBitmap(state, false);
    }

    // A first capture as the snipping tool's start makes it: a new context and a new bitmap.
    void BM_FirstCaptureXShm(benchmark::State& state)
    {
        const auto width = static_cast<int>(state.range(0));
        const auto height = static_cast<int>(state.range(1));
        const CaptureSetup setup(width, height);
        for (auto _ : state)
        {
            CaptureContext context;
            context.Initialize(1, Math::Rectangle{0, 0, width, height});
            Orvia::Multimedia::Bitmap bitmap;
            context.Capture([&bitmap](std::uint16_t w, std::uint16_t h, std::uint64_t) {
                bitmap.SetSize(w, h, 32);
                return Buffer<unsigned char>(bitmap.GetData(), bitmap.GetSize());
            });
            if (bitmap.GetSize() == 0)
            {
                state.SkipWithError("the capture failed");
                break;
            }
            benchmark::DoNotOptimize(bitmap.GetData());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
    }

    // The floor: XShmGetImage into an attached segment, then one memcpy of its bytes.
    void BM_BareXShmGetImageAndCopy(benchmark::State& state)
    {
        const auto width = static_cast<unsigned>(state.range(0));
        const auto height = static_cast<unsigned>(state.range(1));
        const CaptureSetup setup(static_cast<int>(width), static_cast<int>(height));
        ::Display* display = setup.GetDisplay();
        const int screen = DefaultScreen(display);
        XShmSegmentInfo segment{};
        XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                        ZPixmap, nullptr, &segment, width, height);
        const std::size_t size = std::size_t(image->bytes_per_line) * height;
        segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        XShmAttach(display, &segment);
        XSync(display, False);
        shmctl(segment.shmid, IPC_RMID, nullptr);
        std::vector<unsigned char> copy(size);
        // Maps the segment's pages on both sides, as the capture's own warm-up does.
        XShmGetImage(display, DefaultRootWindow(display), image, 0, 0, AllPlanes);
        for (auto _ : state)
        {
            XShmGetImage(display, DefaultRootWindow(display), image, 0, 0, AllPlanes);
            std::memcpy(copy.data(), image->data, size);
            benchmark::DoNotOptimize(copy.data());
        }
        XShmDetach(display, &segment);
        XSync(display, False);
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(segment.shmaddr);
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
    }
}

#define ORVIA_CAPTURE_SIZES(registered)                                                                                \
    registered->Args({1920, 1080})->Args({3840, 2160})->ArgNames({"width", "height"})->Unit(benchmark::kMillisecond)

ORVIA_CAPTURE_SIZES(BENCHMARK(BM_CaptureXShm)->Name("CaptureDisplay/XShm"));
ORVIA_CAPTURE_SIZES(BENCHMARK(BM_CaptureXGetImage)->Name("CaptureDisplay/XGetImage"));
ORVIA_CAPTURE_SIZES(BENCHMARK(BM_BareXShmGetImageAndCopy)->Name("BareXShmGetImageAndCopy"));
ORVIA_CAPTURE_SIZES(BENCHMARK(BM_FirstCaptureXShm)->Name("FirstCaptureDisplay/XShm"));
