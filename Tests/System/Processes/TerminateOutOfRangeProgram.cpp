// Asks for a process by an id above every pid range and ends it, beside a child of its own.
// Run it only as the first process of a fresh pid namespace: ending id 0xFFFFFFFF as
// kill(-1, SIGKILL) would end every process it may signal.
//
// Prints "child alive" or "child ended" and the id that Get gave.

#include "Support/TestApplication.hpp"
#include "System/Processes/Process.hpp"

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    Orvia::Tests::TestApplication s_application;
}

int main()
{
    using Orvia::System::Processes::Process;
    const pid_t child = fork();
    if (child == 0)
    {
        pause();
        _exit(0);
    }
    Process process = Process::Get(0xFFFFFFFFUL);
    process.Terminate();
    int status = 0;
    const bool ended = waitpid(child, &status, WNOHANG) == child;
    std::printf("id %lu\nchild %s\n", process.GetId(), ended ? "ended" : "alive");
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return 0;
}
