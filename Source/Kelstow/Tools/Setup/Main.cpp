#include "Kelstow/Tools/Entry/ProgramEntry.hpp"
#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(Tessaly);

// Without a display the run goes on: only the OpenGL probe needs one.
int main(int argc, char** argv)
{
    Display* display = Orvia::Kelstow::Tools::Entry::OpenDefaultDisplay();
    return Orvia::Kelstow::Tools::Entry::RunApplication(argc, argv, display);
}
