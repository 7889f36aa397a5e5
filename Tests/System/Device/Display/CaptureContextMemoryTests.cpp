/*
 * Checks that PrepareCaptureCopy, given a source range and a target range, changes no byte of
 * either range or of the bytes around them. Each case fills two vectors with different patterns
 * and keeps copies of both. It then calls the function on a slice that starts `offset` bytes in
 * and compares the whole vectors afterwards, so a write anywhere in them fails the test.
 */
#include "System/Device/Display/CaptureContextMemory_linux.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvia::System::Device::Display
{
    // The advice readies memory for the one copy; it must leave every byte as it is, inside
    // and around both buffers, whatever their size and alignment.
    TEST(CaptureContextMemoryTest, PreparingACopyLeavesBothBuffersAndTheirNeighboursAsTheyAre)
    {
        struct Case
        {
            const char* name;
            std::size_t size;
            std::size_t offset;
        };
        const Case cases[] = {
            {"a few bytes inside one page", 12, 3},
            {"odd bytes across pages", 70001, 1},
            {"several huge pages, not aligned to one", (std::size_t{9} << 20) + 4, 4096 + 8},
            {"nothing", 0, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The `offset` bytes before each range and the 64 spare bytes after it are the
            // neighbours; a write there shows up in the whole-vector comparison.
            std::vector<unsigned char> source(c.size + c.offset + 64);
            std::vector<unsigned char> target(c.size + c.offset + 64);
            for (std::size_t i = 0; i < source.size(); ++i)
            {
                // Different multipliers give the two buffers different contents, so a copy from
                // source into target would also be caught.
                source[i] = static_cast<unsigned char>(i * 31 + 7);
                target[i] = static_cast<unsigned char>(i * 17 + 3);
            }
            const std::vector<unsigned char> sourceBefore = source;
            const std::vector<unsigned char> targetBefore = target;

            PrepareCaptureCopy(source.data() + c.offset, c.size, target.data() + c.offset, c.size);

            EXPECT_EQ(source, sourceBefore);
            EXPECT_EQ(target, targetBefore);
        }
    }
}
