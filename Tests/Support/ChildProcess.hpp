#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    // What a finished child process left behind.
    struct ChildResult
    {
        std::string out;
        std::string err;
        // The exit status, when the child exited normally.
        std::optional<int> exitCode;
        // The signal that ended it, when one did.
        std::optional<int> signal;
        // The peak resident size in KiB, as wait4 reports it: the child's own, or that of a
        // child it waited for when larger.
        long peakResidentKib = 0;
    };

    struct ChildOptions
    {
        // A command that runs the rest of the line, put before the program: prlimit, setpriv,
        // unshare and the like.
        std::vector<std::string> launcher;
        // Variables to set (a value) or to remove (std::nullopt) on top of this process's environment.
        std::map<std::string, std::optional<std::string>> environment;
        std::string workingDirectory;
        // What the child reads on standard input, which then ends.
        std::string input;
        // Standard streams (0, 1, 2) the child starts without, as after `<&-`, `>&-` or `2>&-`
        // in a shell: the launcher, if any, and the program start with them closed. What a
        // closed output stream would have held reads as empty.
        std::vector<int> closedStreams;
        // How long the child may run before it is killed.
        std::chrono::milliseconds timeout{60000};
    };

    // A child program running in the background, in a process group of its own with its standard
    // output and error kept in memory. Whatever it starts goes with it: the whole group is killed
    // at the time limit or when the object goes, and the child is killed when this process dies
    // (a test ended by a timeout), so no program outlives its test.
    class BackgroundChild
    {
    public:
        BackgroundChild(const std::vector<std::string>& arguments, const ChildOptions& options = {});
        ~BackgroundChild();
        BackgroundChild(const BackgroundChild&) = delete;
        BackgroundChild& operator=(const BackgroundChild&) = delete;

        int GetPid() const { return m_pid; }
        bool IsRunning();
        // Waits until the child runs the program named `name`: the fork returns before the exec,
        // so until then the child still runs as this process. False when the child ends first or
        // `timeout` passes.
        bool WaitForProgram(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(30));
        // What the child wrote so far.
        std::string GetOutput() const;
        std::string GetErrors() const;
        // The CPU time all the child's threads have used so far; zero once it has ended.
        std::chrono::nanoseconds GetCpuTime() const;
        // Waits for the end; the wait status as waitpid gives it, or nullopt at the timeout.
        std::optional<int> Wait(std::chrono::milliseconds timeout);
        // Waits for the end, at most the time limit of the options; a child still running then
        // is killed with its group.
        const ChildResult& Finish();
        const ChildResult& Finish(std::chrono::milliseconds timeout);
        void Kill();

    private:
        void KillGroup() const;
        void Reap(int flags);

        int m_pid = -1;
        int m_pidFd = -1;
        int m_out = -1;
        int m_err = -1;
        std::chrono::milliseconds m_timeout;
        std::optional<int> m_status;
        long m_peakResidentKib = 0;
        std::optional<ChildResult> m_result;
    };

    // Runs a program to its end and collects its output. A child still running at the
    // timeout is killed with everything it started.
    ChildResult RunChild(const std::vector<std::string>& arguments, const ChildOptions& options = {});

    // The last JSON document on a program's standard output: from the last line that is
    // exactly "{" to the end.
    std::string LastJsonDocument(const std::string& output);
}
