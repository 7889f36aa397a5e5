#include "System/Device/Keyboard/Keyboard.hpp"

#include "System/Log/Log.hpp"

#include <array>
#include <cstddef>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Keyboard
{
    namespace
    {
        struct ModifierEntry
        {
            ModifierKey flag;
            Key key;
            const char* name;
        };

        // In bit order: AddKeysFromModifierFlags appends in this order.
        constexpr std::array<ModifierEntry, 5> s_modifiers{{
            {ModifierKey::Control, Key::LControl, "control"},
            {ModifierKey::Alt, Key::LMenu, "alt"},
            {ModifierKey::AltRight, Key::RMenu, "alt_right"},
            {ModifierKey::Shift, Key::LShift, "shift"},
            {ModifierKey::Command, Key::LWin, "command"},
        }};

        const ModifierEntry* FindModifier(ModifierKey flag)
        {
            for (const ModifierEntry& entry : s_modifiers)
            {
                if (entry.flag == flag)
                {
                    return &entry;
                }
            }
            return nullptr;
        }

        struct CharacterKey
        {
            Key key = Key::Undefined;
            bool shift = false;
        };

        struct CharacterEntry
        {
            char character;
            Key key;
            bool shift;
        };

        // The US layout's characters besides the letters and digits.
        constexpr std::array<CharacterEntry, 35> s_characterEntries{{
            {'\t', Key::Tab, false},        {'\n', Key::Return, false},    {' ', Key::Space, false},
            {'!', Key::Digit1, true},       {'"', Key::Oem7, true},        {'#', Key::Digit3, true},
            {'$', Key::Digit4, true},       {'%', Key::Digit5, true},      {'&', Key::Digit7, true},
            {'\'', Key::Oem7, false},       {'(', Key::Digit9, true},      {')', Key::Digit0, true},
            {'*', Key::Digit8, true},       {'+', Key::OemPlus, true},     {',', Key::OemComma, false},
            {'-', Key::OemMinus, false},    {'.', Key::OemPeriod, false},  {'/', Key::Oem2, false},
            {':', Key::Oem1, true},         {';', Key::Oem1, false},       {'<', Key::OemComma, true},
            {'=', Key::OemPlus, false},     {'>', Key::OemPeriod, true},   {'?', Key::Oem2, true},
            {'@', Key::Digit2, true},       {'[', Key::Oem4, false},       {'\\', Key::Oem5, false},
            {']', Key::Oem6, false},        {'^', Key::Digit6, true},      {'_', Key::OemMinus, true},
            {'`', Key::Oem3, false},        {'{', Key::Oem4, true},        {'|', Key::Oem5, true},
            {'}', Key::Oem6, true},         {'~', Key::Oem3, true},
        }};

        // Scan codes follow the rows of the keyboard, not the alphabet.
        constexpr std::array<Key, 26> s_letterKeys{
            Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G, Key::H, Key::I,
            Key::J, Key::K, Key::L, Key::M, Key::N, Key::O, Key::P, Key::Q, Key::R,
            Key::S, Key::T, Key::U, Key::V, Key::W, Key::X, Key::Y, Key::Z,
        };

        constexpr std::array<Key, 10> s_digitKeys{
            Key::Digit0, Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4,
            Key::Digit5, Key::Digit6, Key::Digit7, Key::Digit8, Key::Digit9,
        };

        constexpr std::array<CharacterKey, 128> BuildCharacterKeys()
        {
            std::array<CharacterKey, 128> keys{};
            for (std::size_t letter = 0; letter < s_letterKeys.size(); ++letter)
            {
                keys['a' + letter] = {s_letterKeys[letter], false};
                keys['A' + letter] = {s_letterKeys[letter], true};
            }
            for (std::size_t digit = 0; digit < s_digitKeys.size(); ++digit)
            {
                keys['0' + digit] = {s_digitKeys[digit], false};
            }
            for (const CharacterEntry& entry : s_characterEntries)
            {
                keys[static_cast<unsigned char>(entry.character)] = {entry.key, entry.shift};
            }
            return keys;
        }

        constexpr std::array<CharacterKey, 128> s_characterKeys = BuildCharacterKeys();
    }

    std::int32_t VirtualKeyFromKey(Key key)
    {
        return VirtualKeyFromKeyPlatform(key);
    }

    Key KeyFromVirtualKey(unsigned int keysym)
    {
        return KeyFromVirtualKeyPlatform(keysym);
    }

    ModifierKey ModifierKeyFromKey(Key key)
    {
        switch (key)
        {
        case Key::LControl:
        case Key::RControl:
            return ModifierKey::Control;
        case Key::LShift:
        case Key::RShift:
            return ModifierKey::Shift;
        case Key::LMenu:
            return ModifierKey::Alt;
        case Key::RMenu:
            return ModifierKey::AltRight;
        case Key::LWin:
        case Key::RWin:
            return ModifierKey::Command;
        default:
            return ModifierKey{};
        }
    }

    bool IsModifierKey(Key key)
    {
        return ModifierKeyFromKey(key) != ModifierKey{};
    }

    Key KeyFromModifier(ModifierKey flag)
    {
        const ModifierEntry* entry = FindModifier(flag);
        return entry != nullptr ? entry->key : Key::Undefined;
    }

    const char* NameOfModifierKey(ModifierKey flag)
    {
        const ModifierEntry* entry = FindModifier(flag);
        return entry != nullptr ? entry->name : "";
    }

    void AddKeysFromModifierFlags(std::vector<Key>& keys, ModifierFlags flags)
    {
        for (const ModifierEntry& entry : s_modifiers)
        {
            if (flags.IsSet(entry.flag))
            {
                keys.push_back(entry.key);
            }
        }
    }

    Key KeyFromCharacter(char c, ModifierFlags& modifiers)
    {
        const auto code = static_cast<unsigned char>(c);
        if (code >= s_characterKeys.size())
        {
            return Key::Undefined;
        }
        const CharacterKey& entry = s_characterKeys[code];
        if (entry.shift)
        {
            modifiers |= ModifierKey::Shift;
        }
        return entry.key;
    }
}
