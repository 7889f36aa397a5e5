#include "Kelstow/Tools/Entry/StandardStreams.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Orvia::Kelstow::Tools::Entry
{
    namespace
    {
        bool IsClosed(int descriptor)
        {
            return fcntl(descriptor, F_GETFD) < 0 && errno == EBADF;
        }

        // The lowest free descriptor is the one asked for, as every one below it is open; moved
        // there should anything else have come first all the same.
        bool OpenNullDeviceAs(int descriptor)
        {
            // No O_CLOEXEC: the commands a program runs inherit their standard streams.
            const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
            if (opened < 0 || opened == descriptor)
            {
                return opened == descriptor;
            }
            const bool moved = dup2(opened, descriptor) == descriptor;
            const int error = errno;
            close(opened);
            errno = error;
            return moved;
        }
    }

    bool OpenClosedStandardStreams()
    {
        for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
        {
            if (IsClosed(descriptor) && !OpenNullDeviceAs(descriptor))
            {
                // Where standard error is closed too, the line goes nowhere.
                std::fprintf(stderr, "Failed to open '/dev/null' for a closed standard stream: %s.\n",
                             std::strerror(errno));
                return false;
            }
        }
        return true;
    }
}
