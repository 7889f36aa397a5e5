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
        for (int value : {153, 200, 255})
        {
            SCOPED_TRACE(value);
            EXPECT_STREQ(GetKeyString(static_cast<Key>(value)), "");
        }
    }

    TEST(KeyNames, EverySingleCharacterNamesTheKeyThatTypesIt)
    {
        for (char c = '!'; c <= '~'; ++c)
        {
            SCOPED_TRACE(std::string(1, c));
            ModifierFlags byCharacter;
            ModifierFlags byName;
            const char name[] = {c, '\0'};
            EXPECT_EQ(KeyFromNameLegacy(name, byName), KeyFromCharacter(c, byCharacter));
            EXPECT_EQ(byName, byCharacter);
        }
    }

    struct AliasCase
    {
        const char* name;
        Key key;
    };

    class KeyNameAliases : public testing::TestWithParam<std::vector<AliasCase>>
    {
    };

    TEST_P(KeyNameAliases, NameTheirKeyWithoutShift)
    {
        for (const AliasCase& alias : GetParam())
        {
            SCOPED_TRACE(alias.name);
            ModifierFlags modifiers(ModifierKey::Control);
            EXPECT_EQ(KeyFromNameLegacy(alias.name, modifiers), alias.key);
            EXPECT_EQ(modifiers, ModifierFlags(ModifierKey::Control));
        }
    }

    INSTANTIATE_TEST_SUITE_P(
        Keys, KeyNameAliases,
        testing::Values(
            std::vector<AliasCase>{{"f1", Key::F1},
                                   {"f10", Key::F10},
                                   {"f11", Key::F11},
                                   {"f13", Key::F13},
                                   {"f23", Key::F23},
                                   {"f24", Key::F24},
                                   {"numpad_0", Key::Numpad0},
                                   {"numpad_1", Key::Numpad1},
                                   {"numpad_5", Key::Numpad5},
                                   {"numpad_9", Key::Numpad9},
                                   {"numpad_lock", Key::Numlock},
                                   {"numpad_+", Key::Add},
                                   {"numpad_-", Key::Subtract},
                                   {"numpad_*", Key::Multiply},
                                   {"numpad_/", Key::Divide},
                                   {"numpad_.", Key::Decimal}},
            std::vector<AliasCase>{{"backspace", Key::Back},   {"delete", Key::Delete},
                                   {"enter", Key::Return},     {"tab", Key::Tab},
                                   {"escape", Key::Escape},    {"space", Key::Space},
                                   {"arrow_up", Key::Up},      {"up", Key::Up},
                                   {"arrow_down", Key::Down},  {"down", Key::Down},
                                   {"arrow_left", Key::Left},  {"left", Key::Left},
                                   {"arrow_right", Key::Right}, {"right", Key::Right},
                                   {"home", Key::Home},        {"end", Key::End},
                                   {"pageup", Key::Prior},     {"page_up", Key::Prior},
                                   {"pagedown", Key::Next},    {"page_down", Key::Next},
                                   {"capslock", Key::Capital}, {"insert", Key::Insert},
                                   {"print", Key::Snapshot},   {"snapshot", Key::Snapshot},
                                   {"printscreen", Key::Snapshot}, {"context_menu", Key::Apps},
                                   {"menu", Key::Apps}},
            std::vector<AliasCase>{{"os_modifier", Key::LWin},    {"windows", Key::LWin},
                                   {"command", Key::LWin},        {"alt", Key::LMenu},
                                   {"alt_left", Key::LMenu},      {"alt_right", Key::RMenu},
                                   {"control", Key::LControl},    {"control_left", Key::LControl},
                                   {"control_right", Key::RControl}, {"shift", Key::LShift},
                                   {"shift_left", Key::LShift},   {"left_shift", Key::LShift},
                                   {"shift_right", Key::RShift},  {"right_shift", Key::RShift}},
            std::vector<AliasCase>{{"media_volume_mute", Key::VolumeMute},
                                   {"audio_mute", Key::VolumeMute},
                                   {"media_volume_down", Key::VolumeDown},
                                   {"audio_vol_down", Key::VolumeDown},
                                   {"media_volume_up", Key::VolumeUp},
                                   {"audio_vol_up", Key::VolumeUp},
                                   {"media_stop", Key::MediaStop},
                                   {"audio_stop", Key::MediaStop},
                                   {"media_play_or_pause", Key::MediaPlayPause},
                                   {"audio_play", Key::MediaPlayPause},
                                   {"audio_pause", Key::MediaPlayPause},
                                   {"media_prev", Key::MediaPrevTrack},
                                   {"audio_prev", Key::MediaPrevTrack},
                                   {"media_next", Key::MediaNextTrack},
                                   {"audio_next", Key::MediaNextTrack}}));

    TEST(KeyNames, UnknownNamesAreUndefinedAndLeaveTheFlags)
    {
        // Nothing is trimmed or folded: a name must match byte for byte.
        for (const char* name : {"", " ", "ESCAPE", "Escape ", "browserback", "BROWSERBACK", "Undefined", "_count",
                                 "f0", "f25", "F25", "numpad_10", "Numpad10", "ab", "\t", "\xE9"})
        {
            SCOPED_TRACE(name);
            ModifierFlags modifiers(ModifierKey::Alt);
            EXPECT_EQ(KeyFromNameLegacy(name, modifiers), Key::Undefined);
            EXPECT_EQ(modifiers, ModifierFlags(ModifierKey::Alt));
        }
        ModifierFlags modifiers;
        EXPECT_EQ(KeyFromNameLegacy(nullptr, modifiers), Key::Undefined);
        EXPECT_TRUE(modifiers.IsEmpty());
    }

    TEST(KeyNames, ShiftIsAddedToTheFlagsAlreadySet)
    {
        ModifierFlags modifiers(ModifierKey::Command);
        EXPECT_EQ(KeyFromNameLegacy("?", modifiers), Key::Oem2);
        EXPECT_EQ(modifiers, ModifierFlags(ModifierKey::Command) | ModifierKey::Shift);
        EXPECT_EQ(KeyFromNameLegacy("q", modifiers), Key::Q);
        EXPECT_TRUE(modifiers.IsSet(ModifierKey::Shift)) << "a flag is never cleared";
    }

    TEST(KeyNames, ConcurrentFirstLookupsAgree)
    {
        std::vector<Key> found(8, Key::Undefined);
        std::vector<std::thread> threads;
        for (std::size_t index = 0; index < found.size(); ++index)
        {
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
        for (ModifierKey flag : {ModifierKey::Control, ModifierKey::Alt, ModifierKey::AltRight, ModifierKey::Shift,
                                 ModifierKey::Command})
        {
            EXPECT_EQ(ModifierKeyFromName(NameOfModifierKey(flag)), flag);
        }
    }
}
