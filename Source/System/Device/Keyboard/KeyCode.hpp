#pragma once

#include "System/Device/Keyboard/Keyboard.hpp"

namespace Orvia::System::Device::Keyboard
{
    // The name of `key` ("_count" for the count value, "" past it).
    const char* GetKeyString(Key key);

    // The key called `name`: a shifted character ("A", "?") first, reporting Shift in
    // `modifiers`, then the names of GetKeyString, then lower-case names and aliases
    // ("escape", "page_down", "a", "/"). Exact and case-sensitive; Undefined when unknown
    // or null. Never clears a flag.
    Key KeyFromNameLegacy(const char* name, ModifierFlags& modifiers);

    // The modifier flag of the key called `name`; the empty set (0) for any other name.
    ModifierKey ModifierKeyFromName(const char* name);
}
