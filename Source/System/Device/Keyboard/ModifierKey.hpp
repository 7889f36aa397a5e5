#pragma once

#include <cstdint>

namespace Orvia::System::Device::Keyboard
{
    // The modifier flags; any combination fits one byte as `Types::EnumFlags<ModifierKey>`.
    // The right Control, Shift and Windows keys share the flag of their left twin, while the
    // right Alt key (AltGr on many layouts) has a flag of its own.
    enum class ModifierKey : std::uint8_t
    {
        Control = 1,
        Alt = 2,
        AltRight = 4,
        Shift = 8,
        Command = 16,
    };
}
