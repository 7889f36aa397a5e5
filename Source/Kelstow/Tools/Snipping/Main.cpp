/*
 * Entry point of the snipping program: it checks the standard streams first, then opens the
 * default display. It hands the arguments and the display to the application runner. When the
 * display cannot be opened, it prints the DISPLAY and XAUTHORITY values it used.
 */
#include "Kelstow/Tools/Entry/ProgramEntry.hpp"
#include "Kelstow/Tools/Entry/StandardStreams.hpp"
#include "System/Log/Log.hpp"

#include <cstdio>
#include <cstdlib>

ORVIA_LOG_CONTEXT(Pallwick);

namespace
{
    // Never returns null, so an unset variable prints as an empty name in the message below.
    const char* GetEnvironmentOrEmpty(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }
}

int main(int argc, char** argv)
{
    if (!Orvia::Kelstow::Tools::Entry::OpenClosedStandardStreams())
    {
        return Orvia::Kelstow::Tools::Entry::s_closedStreamsExitCode;
    }
    Display* display = Orvia::Kelstow::Tools::Entry::OpenDefaultDisplay();
    if (display == nullptr)
    {
        std::fprintf(stderr, "Failed to open display '%s' with authority '%s'.\n", GetEnvironmentOrEmpty("DISPLAY"),
                     GetEnvironmentOrEmpty("XAUTHORITY"));
        return -1;
    }
    return Orvia::Kelstow::Tools::Entry::RunApplication(argc, argv, display);
}
