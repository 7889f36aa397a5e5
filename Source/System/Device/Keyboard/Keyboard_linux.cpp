#include "System/Device/Keyboard/Keyboard.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <cstddef>

namespace Orvia::System::Device::Keyboard
{
    namespace
    {
        constexpr std::int32_t s_noKeysym = -1;

        // Indexed by key value. Letters, digits and punctuation carry the keysym of the unshifted
        // character, the keypad the keysyms it sends with Num Lock off: the window's event pump
        // looks keys up by the keysym of level 0.
        constexpr std::array<std::int32_t, static_cast<std::size_t>(Key::_count)> s_virtualKeys{
            s_noKeysym, // Undefined
            XK_Escape, // Escape
            XK_1, // Digit1
            XK_2, // Digit2
            XK_3, // Digit3
            XK_4, // Digit4
            XK_5, // Digit5
            XK_6, // Digit6
            XK_7, // Digit7
            XK_8, // Digit8
            XK_9, // Digit9
            XK_0, // Digit0
            XK_minus, // OemMinus
            XK_equal, // OemPlus
            XK_BackSpace, // Back
            XK_Tab, // Tab
            XK_q, // Q
            XK_w, // W
            XK_e, // E
            XK_r, // R
            XK_t, // T
            XK_y, // Y
            XK_u, // U
            XK_i, // I
            XK_o, // O
            XK_p, // P
            XK_bracketleft, // Oem4
            XK_bracketright, // Oem6
            XK_Return, // Return
            XK_Control_L, // LControl
            XK_a, // A
            XK_s, // S
            XK_d, // D
            XK_f, // F
            XK_g, // G
            XK_h, // H
            XK_j, // J
            XK_k, // K
            XK_l, // L
            XK_semicolon, // Oem1
            XK_apostrophe, // Oem7
            XK_grave, // Oem3
            XK_Shift_L, // LShift
            XK_backslash, // Oem5
            XK_z, // Z
            XK_x, // X
            XK_c, // C
            XK_v, // V
            XK_b, // B
            XK_n, // N
            XK_m, // M
            XK_comma, // OemComma
            XK_period, // OemPeriod
            XK_slash, // Oem2
            XK_Shift_R, // RShift
            XK_KP_Multiply, // Multiply
            XK_Alt_L, // LMenu
            XK_space, // Space
            XK_Caps_Lock, // Capital
            XK_F1, // F1
            XK_F2, // F2
            XK_F3, // F3
            XK_F4, // F4
            XK_F5, // F5
            XK_F6, // F6
            XK_F7, // F7
            XK_F8, // F8
            XK_F9, // F9
            XK_F10, // F10
            XK_Num_Lock, // Numlock
            XK_Scroll_Lock, // Scroll
            XK_KP_Home, // Numpad7
            XK_KP_Up, // Numpad8
            XK_KP_Prior, // Numpad9
            XK_KP_Subtract, // Subtract
            XK_KP_Left, // Numpad4
            XK_KP_Begin, // Numpad5
            XK_KP_Right, // Numpad6
            XK_KP_Add, // Add
            XK_KP_End, // Numpad1
            XK_KP_Down, // Numpad2
            XK_KP_Next, // Numpad3
            XK_KP_Insert, // Numpad0
            XK_KP_Delete, // Decimal
            XK_Print, // Snapshot
            XK_less, // Oem102
            XK_F11, // F11
            XK_F12, // F12
            XK_Clear, // Clear
            s_noKeysym, // OemWsctrl
            XK_Katakana, // DbeKatakana
            s_noKeysym, // OemJump
            s_noKeysym, // DbeFlushstring
            XK_ISO_Left_Tab, // OemBacktab
            s_noKeysym, // OemAuto
            s_noKeysym, // DbeNocodeinput
            XK_Help, // Help
            XK_F13, // F13
            XK_F14, // F14
            XK_F15, // F15
            XK_F16, // F16
            XK_F17, // F17
            XK_F18, // F18
            XK_F19, // F19
            XK_F20, // F20
            XK_F21, // F21
            XK_F22, // F22
            XK_F23, // F23
            s_noKeysym, // OemPa3
            s_noKeysym, // OemReset
            s_noKeysym, // AbntC1
            XK_F24, // F24
            s_noKeysym, // OemPa1
            s_noKeysym, // AbntC2
            XF86XK_AudioPrev, // MediaPrevTrack
            XF86XK_AudioNext, // MediaNextTrack
            XK_Control_R, // RControl
            XF86XK_AudioMute, // VolumeMute
            XF86XK_Launch2, // LaunchApp2
            XF86XK_AudioPlay, // MediaPlayPause
            XF86XK_AudioStop, // MediaStop
            XF86XK_AudioLowerVolume, // VolumeDown
            XF86XK_AudioRaiseVolume, // VolumeUp
            XF86XK_HomePage, // BrowserHome
            XK_KP_Divide, // Divide
            XK_Alt_R, // RMenu
            XK_Cancel, // Cancel
            XK_Home, // Home
            XK_Up, // Up
            XK_Prior, // Prior
            XK_Left, // Left
            XK_Right, // Right
            XK_End, // End
            XK_Down, // Down
            XK_Next, // Next
            XK_Insert, // Insert
            XK_Delete, // Delete
            XK_Super_L, // LWin
            XK_Super_R, // RWin
            XK_Menu, // Apps
            XF86XK_Sleep, // Sleep
            XF86XK_Search, // BrowserSearch
            XF86XK_Favorites, // BrowserFavorites
            XF86XK_Refresh, // BrowserRefresh
            XF86XK_Stop, // BrowserStop
            XF86XK_Forward, // BrowserForward
            XF86XK_Back, // BrowserBack
            XF86XK_Launch1, // LaunchApp1
            XF86XK_Mail, // LaunchMail
            XF86XK_AudioMedia, // LaunchMediaSelect
            XK_Pause, // Pause
            s_noKeysym, // Fn
        };
    }

    std::int32_t VirtualKeyFromKeyPlatform(Key key)
    {
        const auto index = static_cast<std::size_t>(key);
        return index < s_virtualKeys.size() ? s_virtualKeys[index] : s_noKeysym;
    }

    Key KeyFromVirtualKeyPlatform(unsigned int keysym)
    {
        for (std::size_t index = 0; index < s_virtualKeys.size(); ++index)
        {
            if (static_cast<std::uint32_t>(s_virtualKeys[index]) == static_cast<std::uint32_t>(keysym))
            {
                return static_cast<Key>(index);
            }
        }
        return Key::Undefined;
    }
}
