#include "Graphics/Renderer/ObjectList.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

// How each renderer's list uses these is part of the renderer contract suite.
namespace Orvia::Graphics::Renderer
{
    TEST(ObjectListTest, NextIdCountsOnAndSkipsZeroWhenTheCounterWraps)
    {
        for (const auto& [before, expected] :
             std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 1}, {41, 42}, {65534, 65535}, {65535, 1}})
        {
            std::uint16_t counter = before;
            EXPECT_EQ(Helpers::NextId(counter), expected) << before;
            EXPECT_EQ(counter, expected) << before;
        }
    }
}
