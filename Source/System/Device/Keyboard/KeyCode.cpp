#include "System/Device/Keyboard/KeyCode.hpp"

#include "System/Log/Log.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <unordered_map>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Keyboard
{
    namespace
    {
        using NameKeyMapping = std::unordered_map<std::string_view, Key>;

        struct NamedKey
        {
            std::string_view name;
            Key key;
        };

        constexpr std::array<const char*, static_cast<std::size_t>(Key::_count)> s_keyNames{
        "Undefined",
        "Escape",
        "Digit1",
        "Digit2",
        "Digit3",
        "Digit4",
        "Digit5",
        "Digit6",
        "Digit7",
        "Digit8",
        "Digit9",
        "Digit0",
        "OemMinus",
        "OemPlus",
        "Back",
        "Tab",
        "Q",
        "W",
        "E",
        "R",
        "T",
        "Y",
        "U",
        "I",
        "O",
        "P",
        "Oem4",
        "Oem6",
        "Return",
        "LControl",
        "A",
        "S",
        "D",
        "F",
        "G",
        "H",
        "J",
        "K",
        "L",
        "Oem1",
        "Oem7",
        "Oem3",
        "LShift",
        "Oem5",
        "Z",
        "X",
        "C",
        "V",
        "B",
        "N",
        "M",
        "OemComma",
        "OemPeriod",
        "Oem2",
        "RShift",
        "Multiply",
        "LMenu",
        "Space",
        "Capital",
        "F1",
        "F2",
        "F3",
        "F4",
        "F5",
        "F6",
        "F7",
        "F8",
        "F9",
        "F10",
        "Numlock",
        "Scroll",
        "Numpad7",
        "Numpad8",
        "Numpad9",
        "Subtract",
        "Numpad4",
        "Numpad5",
        "Numpad6",
        "Add",
        "Numpad1",
        "Numpad2",
        "Numpad3",
        "Numpad0",
        "Decimal",
        "Snapshot",
        "Oem102",
        "F11",
        "F12",
        "Clear",
        "OemWsctrl",
        "DbeKatakana",
        "OemJump",
        "DbeFlushstring",
        "OemBacktab",
        "OemAuto",
        "DbeNocodeinput",
        "Help",
        "F13",
        "F14",
        "F15",
        "F16",
        "F17",
        "F18",
        "F19",
        "F20",
        "F21",
        "F22",
        "F23",
        "OemPa3",
        "OemReset",
        "AbntC1",
        "F24",
        "OemPa1",
        "AbntC2",
        "MediaPrevTrack",
        "MediaNextTrack",
        "RControl",
        "VolumeMute",
        "LaunchApp2",
        "MediaPlayPause",
        "MediaStop",
        "VolumeDown",
        "VolumeUp",
        "BrowserHome",
        "Divide",
        "RMenu",
        "Cancel",
        "Home",
        "Up",
        "Prior",
        "Left",
        "Right",
        "End",
        "Down",
        "Next",
        "Insert",
        "Delete",
        "LWin",
        "RWin",
        "Apps",
        "Sleep",
        "BrowserSearch",
        "BrowserFavorites",
        "BrowserRefresh",
        "BrowserStop",
        "BrowserForward",
        "BrowserBack",
        "LaunchApp1",
        "LaunchMail",
        "LaunchMediaSelect",
        "Pause",
        "Fn",
        };

        // The names beside the single characters, none of which needs Shift.
        constexpr NamedKey s_namedKeys[] = {
            {"f1", Key::F1},
            {"f2", Key::F2},
            {"f3", Key::F3},
            {"f4", Key::F4},
            {"f5", Key::F5},
            {"f6", Key::F6},
            {"f7", Key::F7},
            {"f8", Key::F8},
            {"f9", Key::F9},
            {"f10", Key::F10},
            {"f11", Key::F11},
            {"f12", Key::F12},
            {"f13", Key::F13},
            {"f14", Key::F14},
            {"f15", Key::F15},
            {"f16", Key::F16},
            {"f17", Key::F17},
            {"f18", Key::F18},
            {"f19", Key::F19},
            {"f20", Key::F20},
            {"f21", Key::F21},
            {"f22", Key::F22},
            {"f23", Key::F23},
            {"f24", Key::F24},
            {"numpad_0", Key::Numpad0},
            {"numpad_1", Key::Numpad1},
            {"numpad_2", Key::Numpad2},
            {"numpad_3", Key::Numpad3},
            {"numpad_4", Key::Numpad4},
            {"numpad_5", Key::Numpad5},
            {"numpad_6", Key::Numpad6},
            {"numpad_7", Key::Numpad7},
            {"numpad_8", Key::Numpad8},
            {"numpad_9", Key::Numpad9},
            {"backspace", Key::Back},
            {"delete", Key::Delete},
            {"enter", Key::Return},
            {"tab", Key::Tab},
            {"escape", Key::Escape},
            {"arrow_up", Key::Up},
            {"up", Key::Up},
            {"arrow_down", Key::Down},
            {"down", Key::Down},
            {"arrow_left", Key::Left},
            {"left", Key::Left},
            {"arrow_right", Key::Right},
            {"right", Key::Right},
            {"home", Key::Home},
            {"end", Key::End},
            {"pageup", Key::Prior},
            {"page_up", Key::Prior},
            {"pagedown", Key::Next},
            {"page_down", Key::Next},
            {"capslock", Key::Capital},
            {"os_modifier", Key::LWin},
            {"windows", Key::LWin},
            {"command", Key::LWin},
            {"alt", Key::LMenu},
            {"alt_left", Key::LMenu},
            {"alt_right", Key::RMenu},
            {"control", Key::LControl},
            {"control_left", Key::LControl},
            {"control_right", Key::RControl},
            {"shift", Key::LShift},
            {"shift_left", Key::LShift},
            {"left_shift", Key::LShift},
            {"shift_right", Key::RShift},
            {"right_shift", Key::RShift},
            {"space", Key::Space},
            {"print", Key::Snapshot},
            {"snapshot", Key::Snapshot},
            {"printscreen", Key::Snapshot},
            {"insert", Key::Insert},
            {"context_menu", Key::Apps},
            {"menu", Key::Apps},
            {"numpad_lock", Key::Numlock},
            {"numpad_+", Key::Add},
            {"numpad_-", Key::Subtract},
            {"numpad_*", Key::Multiply},
            {"numpad_/", Key::Divide},
            {"numpad_.", Key::Decimal},
            {"media_volume_mute", Key::VolumeMute},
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
            {"audio_next", Key::MediaNextTrack},
        };

        constexpr char s_firstPrintable = '!';
        constexpr char s_lastPrintable = '~';

        // Every printable character but the blank, each a one-character name of its own.
        constexpr std::array<char, s_lastPrintable - s_firstPrintable + 1> s_printableCharacters = [] {
            std::array<char, s_lastPrintable - s_firstPrintable + 1> characters{};
            for (std::size_t index = 0; index < characters.size(); ++index)
            {
                characters[index] = static_cast<char>(s_firstPrintable + index);
            }
            return characters;
        }();

        // The single characters go to the map that matches whether the US layout types them
        // with Shift, so the two maps hold the same pairs as KeyFromCharacter.
        NameKeyMapping BuildCharacterMapping(bool shifted)
        {
            NameKeyMapping mapping;
            for (const char& character : s_printableCharacters)
            {
                ModifierFlags modifiers;
                const Key key = KeyFromCharacter(character, modifiers);
                if (modifiers.IsSet(ModifierKey::Shift) == shifted)
                {
                    mapping.emplace(std::string_view(&character, 1), key);
                }
            }
            return mapping;
        }

        const NameKeyMapping& GetNameKeyMappingShift()
        {
            static const NameKeyMapping s_nameKeyMappingShift = BuildCharacterMapping(true);
            return s_nameKeyMappingShift;
        }

        const NameKeyMapping& GetNameKeyMapping()
        {
            static const NameKeyMapping s_nameKeyMapping = [] {
                NameKeyMapping mapping = BuildCharacterMapping(false);
                for (const NamedKey& named : s_namedKeys)
                {
                    mapping.emplace(named.name, named.key);
                }
                return mapping;
            }();
            return s_nameKeyMapping;
        }

        Key Find(const NameKeyMapping& mapping, std::string_view name)
        {
            const auto found = mapping.find(name);
            return found != mapping.end() ? found->second : Key::Undefined;
        }

        // "Undefined" names no key, so it falls through to the aliases.
        Key FindByKeyString(std::string_view name)
        {
            for (std::size_t index = 1; index < s_keyNames.size(); ++index)
            {
                if (name == s_keyNames[index])
                {
                    return static_cast<Key>(index);
                }
            }
            return Key::Undefined;
        }
    }

    const char* GetKeyString(Key key)
    {
        const auto index = static_cast<std::size_t>(key);
        if (index < s_keyNames.size())
        {
            return s_keyNames[index];
        }
        return key == Key::_count ? "_count" : "";
    }

    Key KeyFromNameLegacy(const char* name, ModifierFlags& modifiers)
    {
        if (name == nullptr)
        {
            return Key::Undefined;
        }
        const std::string_view text(name, std::strlen(name));
        if (const Key shifted = Find(GetNameKeyMappingShift(), text); shifted != Key::Undefined)
        {
            modifiers |= ModifierKey::Shift;
            return shifted;
        }
        if (const Key named = FindByKeyString(text); named != Key::Undefined)
        {
            return named;
        }
        return Find(GetNameKeyMapping(), text);
    }

    ModifierKey ModifierKeyFromName(const char* name)
    {
        ModifierFlags ignored;
        return ModifierKeyFromKey(KeyFromNameLegacy(name, ignored));
    }
}
