/*
 * Checks EnumFlags over an eight-bit enumeration whose values are single bits, including the top
 * bit. It pins down that the flags take no more room than the enumeration, that a default set is
 * empty, that | and |= combine flags, and that FromValue keeps raw bits that no enumerator names.
 */
#include "System/Types/EnumFlags.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
    using Orvia::System::Types::EnumFlags;

    enum class Colour : std::uint8_t
    {
        Red = 1,
        Green = 2,
        Blue = 4,
        High = 128,
    };

    using Colours = EnumFlags<Colour>;

    TEST(EnumFlags, StartsEmptyInTheWidthOfItsEnumeration)
    {
        static_assert(sizeof(Colours) == sizeof(Colour));
        constexpr Colours none;
        EXPECT_TRUE(none.IsEmpty());
        EXPECT_EQ(none.GetValue(), 0);
        for (Colour colour : {Colour::Red, Colour::Green, Colour::Blue, Colour::High})
        {
            EXPECT_FALSE(none.IsSet(colour));
        }
    }

    TEST(EnumFlags, SetFlagsAreTestedOneByOne)
    {
        Colours colours(Colour::Red);
        colours |= Colour::High;
        // Red is 0x01 and High is 0x80, so together they hold 0x81.
        EXPECT_EQ(colours.GetValue(), 0x81);
        EXPECT_TRUE(colours.IsSet(Colour::Red));
        EXPECT_TRUE(colours.IsSet(Colour::High));
        EXPECT_FALSE(colours.IsSet(Colour::Green));
        EXPECT_EQ(colours | Colour::Blue, Colours::FromValue(0x85));
        EXPECT_EQ(colours, Colours::FromValue(0x81)) << "the binary operators leave their operands";
    }

    TEST(EnumFlags, KeepsBitsWithoutAName)
    {
        // 0x7A sets Green's bit 0x02 and the bits 0x08 to 0x40, which no enumerator names, while
        // bit 0x01 stays clear, so Red reads as unset.
        const Colours colours = Colours::FromValue(0x7A);
        EXPECT_EQ(colours.GetValue(), 0x7A);
        EXPECT_TRUE(colours.IsSet(Colour::Green));
        EXPECT_FALSE(colours.IsSet(Colour::Red));
    }
}
