/*
 * Opens a display connection of its own and selects raw XInput motion, button and key events on
 * the root window for all master devices. Take drains the queue into RawInputEvent records, and
 * ButtonSequence reduces them to signed button numbers.
 */
#include "Support/RawEventListener.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <stdexcept>

namespace Orvia::Tests
{
    RawEventListener::RawEventListener(const std::string& displayName) : m_display(OpenDisplay(displayName))
    {
        int event = 0;
        int error = 0;
        if (!XQueryExtension(m_display.get(), "XInputExtension", &m_opcode, &event, &error))
        {
            throw std::runtime_error("the server has no XInput extension");
        }
        // The client must announce its XI2 version before it selects XI2 events.
        int major = 2;
        int minor = 2;
        XIQueryVersion(m_display.get(), &major, &minor);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        for (int type : {XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease, XI_RawKeyPress, XI_RawKeyRelease})
        {
            XISetMask(bits, type);
        }
        XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
        XISelectEvents(m_display.get(), DefaultRootWindow(m_display.get()), &mask, 1);
        // Makes the selection take effect before the constructor returns, so events of any later
        // request are caught.
        XSync(m_display.get(), False);
    }

    std::vector<RawInputEvent> RawEventListener::Take()
    {
        // The server queued the events of finished requests before it answers this sync.
        XSync(m_display.get(), False);
        std::vector<RawInputEvent> events;
        while (XPending(m_display.get()) > 0)
        {
            XEvent event;
            XNextEvent(m_display.get(), &event);
            XGenericEventCookie& cookie = event.xcookie;
            // Skips core events, events of other extensions and cookies whose data cannot be
            // fetched.
            if (cookie.type != GenericEvent || cookie.extension != m_opcode || !XGetEventData(m_display.get(), &cookie))
            {
                continue;
            }
            const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
            RawInputEvent entry{raw->evtype, raw->detail, raw->time};
            const double* value = raw->raw_values;
            // raw_values holds one value for each set mask bit, in order, so the pointer moves
            // only on set bits. With only bit 1 set, y takes raw_values[0].
            for (int bit = 0; bit < raw->valuators.mask_len * 8 && bit < 2; ++bit)
            {
                if (XIMaskIsSet(raw->valuators.mask, bit))
                {
                    (bit == 0 ? entry.x : entry.y) = *value++;
                }
            }
            events.push_back(entry);
            // The entry was copied out of the cookie above, so its data can be freed now.
            XFreeEventData(m_display.get(), &cookie);
        }
        return events;
    }

    std::vector<int> ButtonSequence(const std::vector<RawInputEvent>& events)
    {
        std::vector<int> sequence;
        for (const RawInputEvent& event : events)
        {
            if (event.type == XI_RawButtonPress)
            {
                sequence.push_back(event.detail);
            }
            else if (event.type == XI_RawButtonRelease)
            {
                // A press and release of button 1 give {1, -1}; key and motion events add nothing.
                sequence.push_back(-event.detail);
            }
        }
        return sequence;
    }
}
