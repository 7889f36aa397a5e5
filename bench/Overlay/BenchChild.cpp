/*
 * Runs a program as a child with its streams on /dev/null and measures it: CpuTime sums its
 * threads' time from /proc while it runs, and Wait reaps it and reads its peak resident size from
 * rusage. CpuTime only finds anything before Wait, which sets the pid to -1.
 */
#include "BenchChild.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace OrviaBench
{
    Child::Child(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
        {
            // posix_spawnp takes non-const pointers; they point into arguments, which outlive the
            // call.
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // Searches PATH for argv[0]; on failure m_pid is reset, so Pid reports -1 and the
        // destructor skips the child.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    Child::~Child()
    {
        if (m_pid > 0)
        {
            // Wait then reaps the killed child, so none is left unreaped.
            kill(m_pid, SIGKILL);
            Wait();
        }
    }

    double Child::Wait(Clock::duration timeout)
    {
        const auto end = Clock::now() + timeout;
        int status = 0;
        rusage usage{};
        // Polls every 2 ms; past the deadline SIGKILL is sent again on each pass until wait4 reaps
        // the child.
        while (m_pid > 0 && wait4(m_pid, &status, WNOHANG, &usage) == 0)
        {
            if (Clock::now() > end)
            {
                kill(m_pid, SIGKILL);
            }
            std::this_thread::sleep_for(2ms);
        }
        m_pid = -1;
        // Linux gives ru_maxrss in KiB, so 51200 becomes 50.0 MiB; with no child reaped the usage
        // stays zero and so does the result.
        return static_cast<double>(usage.ru_maxrss) / 1024.0;
    }

    double Child::CpuTime() const
    {
        double total = 0.0;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error))
        {
            // The first field of schedstat is the task's time on the CPU in nanoseconds; with no
            // such directory, as for pid -1, the sum is 0.
            std::ifstream stream(task.path() / "schedstat");
            double nanoseconds = 0.0;
            if (stream >> nanoseconds)
            {
                total += nanoseconds / 1e9;
            }
        }
        return total;
    }
}
