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
    };

    struct ChildOptions
    {
        // Variables to set (a value) or to remove (std::nullopt) on top of this process's environment.
        std::map<std::string, std::optional<std::string>> environment;
        std::string workingDirectory;
        std::chrono::milliseconds timeout{60000};
    };

    // Runs a program to its end and collects its output. A child still running at the
    // timeout is killed.
    ChildResult RunChild(const std::vector<std::string>& arguments, const ChildOptions& options = {});

    // A child running in the background; killed (SIGKILL) when the object goes.
    class BackgroundChild
    {
    public:
        BackgroundChild(const std::vector<std::string>& arguments, const ChildOptions& options = {});
        ~BackgroundChild();
        BackgroundChild(const BackgroundChild&) = delete;
        BackgroundChild& operator=(const BackgroundChild&) = delete;

        int GetPid() const { return m_pid; }
        bool IsRunning();
        // Waits for the end; the wait status as waitpid gives it, or nullopt at the timeout.
        std::optional<int> Wait(std::chrono::milliseconds timeout);
        void Kill();

    private:
        int m_pid = -1;
        std::optional<int> m_status;
    };

    // The last JSON document on a program's standard output: from the last line that is
    // exactly "{" to the end.
    std::string LastJsonDocument(const std::string& output);
}
