#pragma once

#include "System/Device/Keyboard/Key.hpp"
#include "System/Device/Keyboard/ModifierKey.hpp"
#include "System/Types/EnumFlags.hpp"

#include <cstdint>
#include <vector>

namespace Orvia::System::Device::Keyboard
{
    using ModifierFlags = Types::EnumFlags<ModifierKey>;

    // The X keysym of `key`; -1 for a key without one and for values past the last key.
    std::int32_t VirtualKeyFromKey(Key key);
    // The key whose keysym is `keysym`, compared as 32-bit values; Undefined when none has it.
    Key KeyFromVirtualKey(unsigned int keysym);

    // The flag of a modifier key; the empty set (0) for every other key.
    ModifierKey ModifierKeyFromKey(Key key);
    bool IsModifierKey(Key key);

    // The key and the name of one single flag; Undefined and "" for anything else.
    Key KeyFromModifier(ModifierKey flag);
    const char* NameOfModifierKey(ModifierKey flag);

    // Appends the key of each set flag, lowest bit first; bits above the last flag are ignored.
    void AddKeysFromModifierFlags(std::vector<Key>& keys, ModifierFlags flags);

    // The key that types `c` on a US layout: tab, line feed and the printable ASCII characters.
    // Sets Shift in `modifiers` for a shifted character and never clears a flag. Any other
    // character gives Undefined and leaves `modifiers` as it is.
    Key KeyFromCharacter(char c, ModifierFlags& modifiers);

    // Implemented by the platform file: its keysym table is the one the window system speaks.
    std::int32_t VirtualKeyFromKeyPlatform(Key key);
    Key KeyFromVirtualKeyPlatform(unsigned int keysym);
}
