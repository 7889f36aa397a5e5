/*
 * Lets requests on one connection fail without ending the process, by catching their X errors
 * while a trap is alive. Each trap records the next request serial and pushes itself onto a static
 * chain, and installs OnError in place of the current handler. OnError gives an error to the
 * innermost trap that watches that display and serial. It forwards any other error to the handler
 * that was installed before the outermost trap. The destructor syncs, pops the trap and restores
 * its saved handler, so traps must end in the reverse order they began, as nested scopes do.
 */
#include "System/Desktop/XErrorTrap.hpp"

#include "System/Log/Log.hpp"

#include <X11/Xlib.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Desktop
{
    // X's error handler is process-wide; Xlib is used from the main thread only, so one chain
    // of live traps serves it.
    struct XErrorTrapAccess
    {
        // Head of the chain of live traps; each trap's m_outer links to the one made before it.
        static inline XErrorTrap* s_innermost = nullptr;

        static int OnError(Display* display, XErrorEvent* error)
        {
            // Innermost first, so a nested trap on the same display claims its errors before an
            // outer one.
            for (XErrorTrap* trap = s_innermost; trap != nullptr; trap = trap->m_outer)
            {
                // With a trap made when the next request was serial 100, an error of serial 99
                // belongs to an earlier sender and passes on.
                if (trap->m_display == display && error->serial >= trap->m_firstSerial)
                {
                    // Only the first error is kept; later ones are swallowed.
                    if (trap->m_errorCode == 0)
                    {
                        trap->m_errorCode = error->error_code;
                        trap->m_requestCode = error->request_code;
                    }
                    return 0;
                }
            }
            // Another connection's error, or an older request's: the handler that was there before the first trap decides.
            XErrorTrap* outermost = s_innermost;
            while (outermost != nullptr && outermost->m_outer != nullptr)
            {
                outermost = outermost->m_outer;
            }
            // Inner traps saved OnError itself as their previous handler; only the outermost saved
            // the handler from before any trap.
            const auto previous = outermost != nullptr ? reinterpret_cast<XErrorHandler>(outermost->m_previousHandler)
                                                       : nullptr;
            return previous != nullptr ? previous(display, error) : 0;
        }
    };

    XErrorTrap::XErrorTrap(Display* display)
        : m_display(display),
          m_firstSerial(display != nullptr ? NextRequest(display) : 0),
          m_outer(XErrorTrapAccess::s_innermost)
    {
        m_previousHandler = reinterpret_cast<Handler>(XSetErrorHandler(&XErrorTrapAccess::OnError));
        XErrorTrapAccess::s_innermost = this;
    }

    XErrorTrap::~XErrorTrap()
    {
        if (m_display != nullptr)
        {
            // Flushes the requests and waits, so their errors reach OnError while this trap can
            // still claim them.
            XSync(m_display, False);
        }
        XErrorTrapAccess::s_innermost = m_outer;
        XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previousHandler));
    }

    bool XErrorTrap::Failed()
    {
        if (m_display != nullptr)
        {
            XSync(m_display, False);
        }
        return m_errorCode != 0;
    }
}
