#include "Kelstow/Tools/Entry/XioErrorHandler.hpp"

#include <unistd.h>

namespace Orvia::Kelstow::Tools::Entry
{
    int XioErrorHandler(Display*)
    {
        // Xlib exits the process when this handler returns; nothing else may run either, since
        // destructors and exit handlers would talk to the dead connection again.
        static constexpr char s_message[] = "Lost display ... shutting down.\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, s_message, sizeof(s_message) - 1);
        _exit(0);
    }
}
