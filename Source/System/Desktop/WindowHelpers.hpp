#pragma once

namespace Orvia::System::Desktop::Helpers
{
    // Written when a window is created, read by every window's event pump.
    // The XRandR event base of the display.
    extern int s_xRandrEventBase;
    // 1 when the server's XRandR is 1.2 or older: only screen changes are selected then, and a
    // screen change is what refreshes the display cache.
    extern int s_xRandrLegacy;

    // The name of a core X event type: "KeyPress" for 2 up to "GenericEvent" for 35, "0" and
    // "1" for 0 and 1, "LASTEvent" for 36, "Unknown" for anything else.
    const char* GetXEventName(int type);
}
