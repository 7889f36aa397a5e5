// The readers refuse an image that claims more than 16384 x 16384 pixels before they allocate
// for it. What a load asks the allocator for is watched through this program's own global
// operator new: a refused claim must not have asked for its size first.
#include "Multimedia/Bitmap.hpp"

#include "Multimedia/BmpTestFile.hpp"
#include "Multimedia/PngTestFile.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace
{
    std::atomic<std::size_t> s_largestRequest{0};

    void* Allocate(std::size_t size)
    {
        std::size_t largest = s_largestRequest.load();
        while (size > largest && !s_largestRequest.compare_exchange_weak(largest, size))
        {
        }
        return std::malloc(size == 0 ? 1 : size);
    }
}

// The operators below pair with each other through malloc and free; inlined into callers, the
// compiler takes their free for one of operator new's blocks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (void* block = Allocate(size))
    {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

#pragma GCC diagnostic pop

namespace Orvia::Tests
{
    namespace
    {
        using Multimedia::Bitmap;

        constexpr std::size_t s_mebibyte = std::size_t{1} << 20;

        // The largest single request of `load`, and whether it loaded.
        std::pair<bool, std::size_t> Watch(const std::function<bool()>& load)
        {
            s_largestRequest = 0;
            const bool loaded = load();
            return {loaded, s_largestRequest.load()};
        }

        struct Claim
        {
            const char* name;
            std::function<void(const std::string&)> write;
        };

        class ImageSizeLimitTest : public ::testing::TestWithParam<Claim>
        {
        protected:
            TempFolder m_folder;
        };
    }

    TEST_P(ImageSizeLimitTest, ClaimAboveTheLimitIsRefusedBeforeAnyAllocationForIt)
    {
        const std::string path = m_folder.GetPath() + "/" + GetParam().name;
        GetParam().write(path);
        Bitmap bitmap;
        const auto [loaded, largest] = Watch([&] { return bitmap.LoadFromFile(path); });
        EXPECT_FALSE(loaded);
        EXPECT_LT(largest, s_mebibyte);
    }

    // 16384 x 16384 is 268,435,456 pixels; each claim is a row or a column past it.
    INSTANTIATE_TEST_SUITE_P(
        , ImageSizeLimitTest,
        ::testing::Values(
            // Four gigabytes claimed by a file of some sixty bytes.
            Claim{"truncated-16383x65535.png", [](const std::string& path) { WriteBlackPngTestFile(path, 16383, 65535, true); }},
            Claim{"truncated-16383x16386.png", [](const std::string& path) { WriteBlackPngTestFile(path, 16383, 16386, true); }},
            // Every row is in the file (a hole that reads as zeros): only the pixel count refuses it.
            Claim{"full-16383x16386-32.bmp", [](const std::string& path) { WriteSparseBmpTestFile(path, 16383, 16386, 32); }},
            Claim{"full-16384x16385-24.bmp", [](const std::string& path) { WriteSparseBmpTestFile(path, 16384, 16385, 24); }}),
        [](const auto& info) {
            std::string name = info.param.name;
            std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
            return name;
        });

    // The watch sees the pixels of an image that loads.
    TEST(ImageSizeLimitWatch, SeesTheBitmapOfAnImageThatLoads)
    {
        TempFolder folder;
        const std::string path = folder.GetPath() + "/black.png";
        WriteBlackPngTestFile(path, 1024, 512);
        Bitmap bitmap;
        const auto [loaded, largest] = Watch([&] { return bitmap.LoadFromFile(path); });
        EXPECT_TRUE(loaded);
        EXPECT_GE(largest, std::size_t{1024} * 512 * 4);
    }
}
