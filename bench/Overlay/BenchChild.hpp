#pragma once

#include "BenchTypes.hpp"

#include <string>
#include <sys/types.h>
#include <vector>

namespace OrviaBench
{
    // A child process with its standard streams on /dev/null; killed and reaped on
    // destruction unless it was waited for.
    class Child
    {
    public:
        explicit Child(const std::vector<std::string>& arguments);
        ~Child();
        Child(const Child&) = delete;
        Child& operator=(const Child&) = delete;

        // -1 when the program could not be started.
        pid_t Pid() const { return m_pid; }
        // Waits for the end, killing the child after the timeout; the peak resident size in MiB.
        double Wait(Clock::duration timeout = 60s);
        // CPU time of all threads in seconds.
        double CpuTime() const;

    private:
        pid_t m_pid = -1;
    };
}
