/*
 * Checks the keyboard name lookups against the shared key table. Each key's name round-trips
 * through KeyFromNameLegacy, and single printable characters agree with KeyFromCharacter. Alias
 * groups must give the same key without touching the modifiers, and unknown names must leave the
 * flags alone. Shift is only ever added, concurrent first lookups must agree, and modifier names
 * must map to their flag bits. KeyFromNameLegacy adds modifiers to a ModifierFlags the caller
 * passes in, so several tests seed that argument to see exactly what a lookup adds.
 */
#include "System/Device/Keyboard/KeyCode.hpp"

#include "KeyTable.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using namespace Orvia::System::Device::Keyboard;
    using Orvia::Tests::Keyboard::s_keyTable;

    // True only for a single character from A to Z. "a", "AB" and "" give false.
    bool IsSingleUpperCaseLetter(const std::string& name)
    {
        return name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z';
    }

    TEST(KeyNames, EveryKeyRoundTripsThroughItsName)
    {
        for (const auto& row : s_keyTable)
        {
            SCOPED_TRACE(row.name);
            EXPECT_STREQ(GetKeyString(row.key), row.name);
            ModifierFlags modifiers;
            const Key found = KeyFromNameLegacy(GetKeyString(row.key), modifiers);
            // These rows name no real key, so their names are expected to find nothing and add no
            // modifier.
            if (row.key == Key::Undefined || row.key == Key::_count)
            {
                EXPECT_EQ(found, Key::Undefined);
                EXPECT_TRUE(modifiers.IsEmpty());
                continue;
            }
            EXPECT_EQ(found, row.key);
            // A letter's name is also the upper-case character, which is typed with Shift.
            EXPECT_EQ(modifiers.IsSet(ModifierKey::Shift), IsSingleUpperCaseLetter(row.name));
        }
    }

    TEST(KeyNames, ValuesPastTheCountHaveAnEmptyName)
    {
        // Each value is cast straight to Key, with no matching table row.
        for (int value : {153, 200, 255})
        {
            SCOPED_TRACE(value);
            EXPECT_STREQ(GetKeyString(static_cast<Key>(value)), "");
        }
    }

    TEST(KeyNames, EverySingleCharacterNamesTheKeyThatTypesIt)
    {
        // '!' through '~' covers every printable ASCII character except space.
        for (char c = '!'; c <= '~'; ++c)
        {
            SCOPED_TRACE(std::string(1, c));
            ModifierFlags byCharacter;
            ModifierFlags byName;
            // A NUL-terminated one-character name. Looking it up as a name must give the same key
            // and flags as typing the character. For example, '?' gives Oem2 with Shift.
            const char name[] = {c, '\0'};
            EXPECT_EQ(KeyFromNameLegacy(name, byName), KeyFromCharacter(c, byCharacter));
            EXPECT_EQ(byName, byCharacter);
        }
    }

    // The key whose own name, in the key table, is `name`.
    Key KeyNamed(const std::string& name)
    {
        // A linear search. A missing name records a failure and returns Undefined so that the
        // remaining aliases are still checked.
        for (const auto& row : s_keyTable)
        {
            if (name == row.name)
            {
                return row.key;
            }
        }
        ADD_FAILURE() << "no key is named " << name;
        return Key::Undefined;
    }

    // A key, by its own name, and the other names it goes by.
    struct AliasCase
    {
        std::string keyName;
        std::vector<std::string> aliases;
    };

    struct AliasGroup
    {
        const char* name;
        std::vector<AliasCase> keys;
    };

    // Lets gtest print a parameter by its group name instead of its raw bytes.
    void PrintTo(const AliasGroup& group, std::ostream* os)
    {
        *os << group.name;
    }

    // "f1" to "f24" and "numpad_0" to "numpad_9" follow the keys' own names; the numpad's other
    // keys are named after their signs.
    AliasGroup FunctionAndNumpadAliases()
    {
        AliasGroup group{"FunctionAndNumpadKeys", {}};
        for (int number = 1; number <= 24; ++number)
        {
            // F1 to F24 are paired with lower-case aliases.
            group.keys.push_back({"F" + std::to_string(number), {"f" + std::to_string(number)}});
        }
        for (int number = 0; number <= 9; ++number)
        {
            group.keys.push_back({"Numpad" + std::to_string(number), {"numpad_" + std::to_string(number)}});
        }
        group.keys.insert(group.keys.end(), {{"Numlock", {"numpad_lock"}},
                                             {"Add", {"numpad_+"}},
                                             {"Subtract", {"numpad_-"}},
                                             {"Multiply", {"numpad_*"}},
                                             {"Divide", {"numpad_/"}},
                                             {"Decimal", {"numpad_."}}});
        return group;
    }

    class KeyNameAliases : public testing::TestWithParam<AliasGroup>
    {
    };

    // Every alias names the same key as the key's own name does, and asks for no Shift.
    TEST_P(KeyNameAliases, NameTheirKeyWithoutShift)
    {
        for (const AliasCase& named : GetParam().keys)
        {
            const Key key = KeyNamed(named.keyName);
            for (const std::string& alias : named.aliases)
            {
                SCOPED_TRACE(alias);
                // Seeded with Control so the check below shows that an alias neither clears nor
                // adds a flag.
                ModifierFlags modifiers(ModifierKey::Control);
                EXPECT_EQ(KeyFromNameLegacy(alias.c_str(), modifiers), key);
                EXPECT_EQ(modifiers, ModifierFlags(ModifierKey::Control));
            }
        }
    }

    // Each group becomes one test, named after the group.
    INSTANTIATE_TEST_SUITE_P(
        Keys, KeyNameAliases,
        testing::Values(FunctionAndNumpadAliases(),
                        AliasGroup{"EditingAndNavigationKeys",
                                   {{"Back", {"backspace"}},
                                    {"Delete", {"delete"}},
                                    {"Return", {"enter"}},
                                    {"Tab", {"tab"}},
                                    {"Escape", {"escape"}},
                                    {"Space", {"space"}},
                                    {"Up", {"arrow_up", "up"}},
                                    {"Down", {"arrow_down", "down"}},
                                    {"Left", {"arrow_left", "left"}},
                                    {"Right", {"arrow_right", "right"}},
                                    {"Home", {"home"}},
                                    {"End", {"end"}},
                                    {"Prior", {"pageup", "page_up"}},
                                    {"Next", {"pagedown", "page_down"}},
                                    {"Capital", {"capslock"}},
                                    {"Insert", {"insert"}},
                                    {"Snapshot", {"print", "snapshot", "printscreen"}},
                                    {"Apps", {"context_menu", "menu"}}}},
                        AliasGroup{"ModifierKeys",
                                   {{"LWin", {"os_modifier", "windows", "command"}},
                                    {"LMenu", {"alt", "alt_left"}},
                                    {"RMenu", {"alt_right"}},
                                    {"LControl", {"control", "control_left"}},
                                    {"RControl", {"control_right"}},
                                    {"LShift", {"shift", "shift_left", "left_shift"}},
                                    {"RShift", {"shift_right", "right_shift"}}}},
                        AliasGroup{"MediaKeys",
                                   {{"VolumeMute", {"media_volume_mute", "audio_mute"}},
                                    {"VolumeDown", {"media_volume_down", "audio_vol_down"}},
                                    {"VolumeUp", {"media_volume_up", "audio_vol_up"}},
                                    {"MediaStop", {"media_stop", "audio_stop"}},
                                    {"MediaPlayPause", {"media_play_or_pause", "audio_play", "audio_pause"}},
                                    {"MediaPrevTrack", {"media_prev", "audio_prev"}},
                                    {"MediaNextTrack", {"media_next", "audio_next"}}}}),
        [](const testing::TestParamInfo<AliasGroup>& info) { return std::string(info.param.name); });

    TEST(KeyNames, UnknownNamesAreUndefinedAndLeaveTheFlags)
    {
        // Nothing is trimmed or folded: a name must match byte for byte.
        for (const char* name : {"", " ", "ESCAPE", "Escape ", "browserback", "BROWSERBACK", "Undefined", "_count",
                                 "f0", "f25", "F25", "numpad_10", "Numpad10", "ab", "\t", "\xE9"})
        {
            SCOPED_TRACE(name);
            // Seeded with Alt to show that a failed lookup leaves the flags exactly as they were.
            ModifierFlags modifiers(ModifierKey::Alt);
            EXPECT_EQ(KeyFromNameLegacy(name, modifiers), Key::Undefined);
            EXPECT_EQ(modifiers, ModifierFlags(ModifierKey::Alt));
        }
        ModifierFlags modifiers;
        // A null name is handled like an unknown one.
        EXPECT_EQ(KeyFromNameLegacy(nullptr, modifiers), Key::Undefined);
        EXPECT_TRUE(modifiers.IsEmpty());
    }

    TEST(KeyNames, ShiftIsAddedToTheFlagsAlreadySet)
    {
        ModifierFlags modifiers(ModifierKey::Command);
        // '?' needs Shift, which is added beside the Command already set.
        EXPECT_EQ(KeyFromNameLegacy("?", modifiers), Key::Oem2);
        EXPECT_EQ(modifiers, ModifierFlags(ModifierKey::Command) | ModifierKey::Shift);
        // 'q' needs no Shift, but the Shift from the last call stays.
        EXPECT_EQ(KeyFromNameLegacy("q", modifiers), Key::Q);
        EXPECT_TRUE(modifiers.IsSet(ModifierKey::Shift)) << "a flag is never cleared";
    }

    TEST(KeyNames, ConcurrentFirstLookupsAgree)
    {
        std::vector<Key> found(8, Key::Undefined);
        std::vector<std::thread> threads;
        for (std::size_t index = 0; index < found.size(); ++index)
        {
            // Each thread writes only its own slot, and the vector is never resized, so the writes
            // do not share an element.
            threads.emplace_back([&found, index] {
                ModifierFlags modifiers;
                found[index] = KeyFromNameLegacy(index % 2 == 0 ? "page_down" : "~", modifiers);
            });
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
        for (std::size_t index = 0; index < found.size(); ++index)
        {
            // Even threads looked up "page_down" and expect Next; odd threads looked up "~" and
            // expect Oem3.
            EXPECT_EQ(found[index], index % 2 == 0 ? Key::Next : Key::Oem3);
        }
    }

    TEST(ModifierNames, NamesOfModifierKeysGiveTheirFlag)
    {
        struct Case
        {
            const char* name;
            int flag;
        };
        // control gives 1, alt 2, alt_right 4, shift 8 and command 16. Left and right variants
        // share a flag, except that RMenu and alt_right give 4. Non-modifier names, "Control" in
        // that case and "" give 0.
        for (const Case& row : {Case{"control", 1}, Case{"alt", 2}, Case{"alt_right", 4}, Case{"shift", 8},
                                Case{"command", 16}, Case{"LControl", 1}, Case{"RControl", 1}, Case{"RShift", 8},
                                Case{"LMenu", 2}, Case{"RMenu", 4}, Case{"RWin", 16}, Case{"control_right", 1},
                                Case{"left_shift", 8}, Case{"windows", 16}, Case{"os_modifier", 16},
                                Case{"A", 0}, Case{"Escape", 0}, Case{"Capital", 0}, Case{"Control", 0},
                                Case{"", 0}})
        {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(static_cast<int>(ModifierKeyFromName(row.name)), row.flag);
        }
        // Each single flag's name maps back to that flag.
        for (ModifierKey flag : {ModifierKey::Control, ModifierKey::Alt, ModifierKey::AltRight, ModifierKey::Shift,
                                 ModifierKey::Command})
        {
            EXPECT_EQ(ModifierKeyFromName(NameOfModifierKey(flag)), flag);
        }
    }
}
