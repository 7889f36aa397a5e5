/*
 * Checks the keyboard mapping functions against a shared key table and the US layout. Each Key
 * converts to its X keysym and back, modifier keys convert to single-bit ModifierKey flags, names
 * and keys, and flag sets expand into keys. Characters resolve to a key plus the Shift flag they
 * need. The key table is indexed by Key value, so its rows must stay in enum order for the
 * round-trip test to read them.
 */
#include "System/Device/Keyboard/Keyboard.hpp"

#include "KeyTable.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace
{
    using namespace Orvia::System::Device::Keyboard;
    using Orvia::Tests::Keyboard::NoKeysym;
    using Orvia::Tests::Keyboard::s_keyTable;

    // Names a key by its numeric value for SCOPED_TRACE, so a failing pass over raw enum values
    // shows which value it was, even one that no key declares.
    std::string Describe(Key key)
    {
        return "key " + std::to_string(static_cast<int>(key));
    }

    TEST(KeyboardKeysym, EveryKeyRoundTripsThroughItsKeysym)
    {
        // Pins how many table rows carry NoKeysym; adding a key without a keysym, or giving one a
        // keysym, must change the expected 12 below.
        std::size_t keysWithoutKeysym = 0;
        for (std::size_t value = 0; value < static_cast<std::size_t>(Key::_count); ++value)
        {
            const auto& row = s_keyTable[value];
            SCOPED_TRACE(row.name);
            // ASSERT rather than EXPECT: a misordered row makes every later comparison
            // meaningless, so the test stops at the first one.
            ASSERT_EQ(static_cast<std::size_t>(row.key), value);
            // Checked for every row, including those with NoKeysym, so VirtualKeyFromKey must
            // return exactly the table's NoKeysym value for them.
            EXPECT_EQ(VirtualKeyFromKey(row.key), row.keysym);
            if (row.keysym == NoKeysym)
            {
                ++keysWithoutKeysym;
                continue;
            }
            // Only keys with a keysym are looked up in reverse; a keysym shared by two keys fails
            // here, since the reverse lookup returns only one key.
            EXPECT_EQ(KeyFromVirtualKey(static_cast<unsigned int>(row.keysym)), row.key);
        }
        EXPECT_EQ(keysWithoutKeysym, 12u);
    }

    TEST(KeyboardKeysym, ValuesPastTheLastKeyHaveNoKeysym)
    {
        // Raw values cast to Key that no table row lists; VirtualKeyFromKey must answer each with
        // -1.
        for (int value : {152, 153, 200, 255})
        {
            SCOPED_TRACE(value);
            EXPECT_EQ(VirtualKeyFromKey(static_cast<Key>(value)), -1);
        }
    }

    TEST(KeyboardKeysym, KeysymsOutsideTheTableAreUndefined)
    {
        // Upper-case letters, shifted symbols and the keypad with Num Lock on are other keysyms
        // than the ones a key carries; all bits set finds the "no keysym" entry of Undefined.
        for (unsigned int keysym : {unsigned(XK_A), unsigned(XK_Z), unsigned(XK_exclam), unsigned(XK_KP_7),
                                    unsigned(XK_KP_0), unsigned(XK_KP_Enter), unsigned(XK_ISO_Level3_Shift),
                                    0u, 0x1234u, 0xFFFFFFFFu})
        {
            SCOPED_TRACE(keysym);
            EXPECT_EQ(KeyFromVirtualKey(keysym), Key::Undefined);
        }
        // The keypad's navigation keysym does map, so a keypad key is found by that keysym and not
        // by its digit keysym, which gave Undefined above.
        EXPECT_EQ(KeyFromVirtualKey(XK_KP_Home), Key::Numpad7);
    }

    TEST(KeyboardModifiers, OnlyModifierKeysHaveAFlag)
    {
        struct Case
        {
            Key key;
            ModifierKey flag;
        };
        // The eight keys with a flag: left and right Control, Shift and Win share one flag per
        // pair, while the two Menu keys get different ones, Alt and AltRight.
        const std::vector<Case> modifierKeys{
            {Key::LControl, ModifierKey::Control}, {Key::RControl, ModifierKey::Control},
            {Key::LShift, ModifierKey::Shift},     {Key::RShift, ModifierKey::Shift},
            {Key::LMenu, ModifierKey::Alt},        {Key::RMenu, ModifierKey::AltRight},
            {Key::LWin, ModifierKey::Command},     {Key::RWin, ModifierKey::Command},
        };
        // Walks every byte-sized value, not just declared keys, so undeclared values must also
        // yield the empty flag and IsModifierKey false.
        for (int value = 0; value <= 255; ++value)
        {
            const auto key = static_cast<Key>(value);
            SCOPED_TRACE(Describe(key));
            ModifierKey expected{};
            for (const Case& modifier : modifierKeys)
            {
                if (modifier.key == key)
                {
                    expected = modifier.flag;
                }
            }
            EXPECT_EQ(ModifierKeyFromKey(key), expected);
            // IsModifierKey must agree with ModifierKeyFromKey being non-empty for every value.
            EXPECT_EQ(IsModifierKey(key), expected != ModifierKey{});
        }
    }

    TEST(KeyboardModifiers, EachFlagHasAKeyAndAName)
    {
        struct Case
        {
            ModifierKey flag;
            Key key;
            const char* name;
        };
        // Each flag maps to its left-hand key, except AltRight, which maps to RMenu.
        for (const Case& row : {Case{ModifierKey::Control, Key::LControl, "control"},
                                Case{ModifierKey::Alt, Key::LMenu, "alt"},
                                Case{ModifierKey::AltRight, Key::RMenu, "alt_right"},
                                Case{ModifierKey::Shift, Key::LShift, "shift"},
                                Case{ModifierKey::Command, Key::LWin, "command"}})
        {
            SCOPED_TRACE(row.name);
            // x & (x - 1) clears the lowest set bit, so zero means at most one bit is set: 4 & 3
            // is 0, while 3 & 2 is 2.
            EXPECT_EQ(static_cast<int>(row.flag) & (static_cast<int>(row.flag) - 1), 0) << "not a single bit";
            EXPECT_EQ(KeyFromModifier(row.flag), row.key);
            EXPECT_STREQ(NameOfModifierKey(row.flag), row.name);
            // Round trip: the key chosen for a flag must give that same flag back.
            EXPECT_EQ(ModifierKeyFromKey(KeyFromModifier(row.flag)), row.flag);
        }
    }

    TEST(KeyboardModifiers, AnythingButASingleFlagHasNoKeyOrName)
    {
        // 0 has no bit, 3 and 24 have two bits each, 32, 64 and 128 are single bits with no flag,
        // and 255 sets all eight; each must give Undefined and an empty name.
        for (int value : {0, 3, 24, 32, 64, 128, 255})
        {
            SCOPED_TRACE(value);
            EXPECT_EQ(KeyFromModifier(static_cast<ModifierKey>(value)), Key::Undefined);
            EXPECT_STREQ(NameOfModifierKey(static_cast<ModifierKey>(value)), "");
        }
    }

    TEST(KeyboardModifiers, AddKeysFromModifierFlagsAppendsInBitOrder)
    {
        struct Case
        {
            std::uint8_t flags;
            std::vector<Key> appended;
        };
        // Bits 0 to 4 append, in that order, LControl, LMenu, RMenu, LShift and LWin, and bits 5
        // to 7 add nothing. For example, 0xE9 sets bits 0, 3, 5, 6 and 7, and only bits 0 and 3
        // map, giving LControl then LShift.
        const std::vector<Case> cases{
            {0x00, {}},
            {0x1A, {Key::LMenu, Key::LShift, Key::LWin}},
            {0x1F, {Key::LControl, Key::LMenu, Key::RMenu, Key::LShift, Key::LWin}},
            {0x04, {Key::RMenu}},
            {0xE0, {}},
            {0xE9, {Key::LControl, Key::LShift}},
        };
        for (const Case& row : cases)
        {
            SCOPED_TRACE(static_cast<int>(row.flags));
            // Starts non-empty to show that keys are appended after existing ones, not put in
            // their place.
            std::vector<Key> keys{Key::Escape};
            AddKeysFromModifierFlags(keys, ModifierFlags::FromValue(row.flags));
            std::vector<Key> expected{Key::Escape};
            expected.insert(expected.end(), row.appended.begin(), row.appended.end());
            EXPECT_EQ(keys, expected);
        }
    }

    TEST(KeyboardCharacters, UnshiftedCharactersTypeTheKeyOfTheirKeysym)
    {
        // Latin-1 keysyms equal the character codes, and a key carries its unshifted character.
        const std::string unshifted = "abcdefghijklmnopqrstuvwxyz0123456789`-=[]\\;',./ ";
        for (char c : unshifted)
        {
            SCOPED_TRACE(std::string(1, c));
            ModifierFlags modifiers;
            const Key key = KeyFromCharacter(c, modifiers);
            EXPECT_EQ(VirtualKeyFromKey(key), static_cast<unsigned char>(c));
            EXPECT_TRUE(modifiers.IsEmpty());
        }
        ModifierFlags modifiers;
        // One modifiers object is reused for both calls to show that neither whitespace character
        // adds a flag.
        EXPECT_EQ(KeyFromCharacter('\t', modifiers), Key::Tab);
        EXPECT_EQ(KeyFromCharacter('\n', modifiers), Key::Return);
        EXPECT_TRUE(modifiers.IsEmpty());
    }

    TEST(KeyboardCharacters, ShiftedCharactersShareTheKeyOfTheirUnshiftedTwin)
    {
        // The US layout, key by key: unshifted row above, shifted row below.
        const std::string unshifted = "abcdefghijklmnopqrstuvwxyz`1234567890-=[]\\;',./";
        const std::string shifted = "ABCDEFGHIJKLMNOPQRSTUVWXYZ~!@#$%^&*()_+{}|:\"<>?";
        // The two strings pair up by index, so a character missing from either would shift every
        // pair after it.
        ASSERT_EQ(unshifted.size(), shifted.size());
        for (std::size_t index = 0; index < shifted.size(); ++index)
        {
            SCOPED_TRACE(std::string(1, shifted[index]));
            ModifierFlags unshiftedModifiers;
            ModifierFlags shiftedModifiers;
            // The unshifted lookup must succeed, or the comparison below would pass with both
            // sides Undefined.
            const Key expected = KeyFromCharacter(unshifted[index], unshiftedModifiers);
            EXPECT_NE(expected, Key::Undefined);
            EXPECT_EQ(KeyFromCharacter(shifted[index], shiftedModifiers), expected);
            // On an empty set the shifted lookup sets exactly Shift and nothing else.
            EXPECT_EQ(shiftedModifiers, ModifierFlags(ModifierKey::Shift));
        }
    }

    TEST(KeyboardCharacters, OtherFlagsAreKept)
    {
        // Control and AltRight stand for flags the caller already holds, which KeyFromCharacter
        // must leave in place.
        ModifierFlags modifiers = ModifierFlags(ModifierKey::Control) | ModifierKey::AltRight;
        EXPECT_EQ(KeyFromCharacter('a', modifiers), Key::A);
        EXPECT_EQ(modifiers, ModifierFlags(ModifierKey::Control) | ModifierKey::AltRight);
        EXPECT_EQ(KeyFromCharacter('<', modifiers), Key::OemComma);
        EXPECT_EQ(modifiers, ModifierFlags(ModifierKey::Control) | ModifierKey::AltRight | ModifierKey::Shift);
        // A later unshifted lookup does not remove the Shift added by the earlier shifted one.
        EXPECT_EQ(KeyFromCharacter('a', modifiers), Key::A);
        EXPECT_TRUE(modifiers.IsSet(ModifierKey::Shift)) << "a flag is never cleared";
    }

    TEST(KeyboardCharacters, CharactersOutsideTheLayoutAreUndefined)
    {
        // NUL, carriage return, escape, delete and two bytes above 0x7F have no key in the layout.
        for (char c : {'\0', '\r', '\x1b', '\x7f', static_cast<char>(0xE9), static_cast<char>(0xFF)})
        {
            SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
            ModifierFlags modifiers(ModifierKey::Alt);
            EXPECT_EQ(KeyFromCharacter(c, modifiers), Key::Undefined);
            // A failed lookup leaves the incoming Alt flag as it was and adds none.
            EXPECT_EQ(modifiers, ModifierFlags(ModifierKey::Alt));
        }
    }
}
