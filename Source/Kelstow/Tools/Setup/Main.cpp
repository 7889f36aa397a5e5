#include "Kelstow/Tools/Entry/ProgramEntry.hpp"
#include "Kelstow/Tools/Entry/StandardStreams.hpp"
#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(Tessaly);

// Without a display the run goes on: only the OpenGL probe needs one.
int main(int argc, char** argv)
{
    if (!Orvia::Kelstow::Tools::Entry::OpenClosedStandardStreams())
    {
        return Orvia::Kelstow::Tools::Entry::s_closedStreamsExitCode;
    }
    Display* display = Orvia::Kelstow::Tools::Entry::OpenDefaultDisplay();
    return Orvia::Kelstow::Tools::Entry::RunApplication(argc, argv, display);
}
