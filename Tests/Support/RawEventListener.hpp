#pragma once

#include "Support/XServer.hpp"

#include <string>
#include <vector>

namespace Orvia::Tests
{
    // One XInput raw event as the server reported it.
    struct RawInputEvent
    {
        // XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease, XI_RawKeyPress...
        int type = 0;
        // The button number in X numbering, or the key code; 0 for motion.
        int detail = 0;
        // Server time in milliseconds.
        unsigned long time = 0;
        // Valuators 0 and 1 of a motion (absolute position for XTest motion), 0 when absent.
        double x = 0.0;
        double y = 0.0;
    };

    // Listens to every raw pointer and key event of the server on a connection of its own.
    // Raw events are what the devices did, before grabs and windows: the pointer warps of
    // XWarpPointer produce none.
    class RawEventListener
    {
    public:
        explicit RawEventListener(const std::string& displayName);

        // The raw events of every request that the server finished before this call: the
        // caller syncs the connection that sent them first.
        std::vector<RawInputEvent> Take();

    private:
        DisplayPointer m_display;
        int m_opcode = 0;
    };

    // The button sequence of raw button events: +N for a press, -N for a release.
    std::vector<int> ButtonSequence(const std::vector<RawInputEvent>& events);
}
