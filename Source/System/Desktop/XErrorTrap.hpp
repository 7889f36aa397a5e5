#pragma once

#include "System/NativeDisplay.hpp"

namespace Orvia::System::Desktop
{
    // Catches the X protocol errors of one connection while it lives, so that a request on a
    // window another client destroyed, or a region the server refuses, fails instead of
    // letting Xlib's default handler end the process. On destruction it waits for the
    // server's answers (XSync) and restores the handler that was installed before.
    // Traps nest; errors of connections that no trap watches go to the original handler.
    class XErrorTrap
    {
    public:
        explicit XErrorTrap(Display* display);
        ~XErrorTrap();
        XErrorTrap(const XErrorTrap&) = delete;
        XErrorTrap& operator=(const XErrorTrap&) = delete;

        // Waits for the answers to every request sent so far; true when any of them failed.
        bool Failed();
        // The error code of the first failure (BadWindow, BadMatch...), 0 when none arrived yet.
        unsigned char GetErrorCode() const { return m_errorCode; }
        // The major opcode of the request that failed first.
        unsigned char GetRequestCode() const { return m_requestCode; }

    private:
        using Handler = void (*)();

        friend struct XErrorTrapAccess;

        Display* m_display;
        // Errors of requests sent before the trap belong to whoever sent them.
        unsigned long m_firstSerial = 0;
        Handler m_previousHandler = nullptr;
        XErrorTrap* m_outer = nullptr;
        unsigned char m_errorCode = 0;
        unsigned char m_requestCode = 0;
    };
}
