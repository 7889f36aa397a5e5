#include "Support/ChildProcess.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Orvia::Tests
{
    namespace
    {
        // In the child: environment, folder, parent-death signal, then exec. Never returns.
        [[noreturn]] void ExecChild(const std::vector<std::string>& arguments, const ChildOptions& options)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (const auto& [name, value] : options.environment)
            {
                if (value)
                {
                    setenv(name.c_str(), value->c_str(), 1);
                }
                else
                {
                    unsetenv(name.c_str());
                }
            }
            if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            {
                _exit(127);
            }
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
            {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }

        void Decode(int status, ChildResult& result)
        {
            if (WIFEXITED(status))
            {
                result.exitCode = WEXITSTATUS(status);
            }
            else if (WIFSIGNALED(status))
            {
                result.signal = WTERMSIG(status);
            }
        }
    }

    ChildResult RunChild(const std::vector<std::string>& arguments, const ChildOptions& options)
    {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        {
            throw std::runtime_error("pipe failed");
        }
        const pid_t pid = fork();
        if (pid < 0)
        {
            throw std::runtime_error("fork failed");
        }
        if (pid == 0)
        {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            const int devNull = open("/dev/null", O_RDONLY);
            dup2(devNull, STDIN_FILENO);
            ExecChild(arguments, options);
        }
        close(out[1]);
        close(err[1]);

        ChildResult result;
        const auto deadline = std::chrono::steady_clock::now() + options.timeout;
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open = 2;
        bool killed = false;
        while (open > 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0 && !killed)
            {
                kill(pid, SIGKILL);
                killed = true;
            }
            const int ready = poll(fds, 2, killed ? 1000 : static_cast<int>(std::min<long>(left.count(), 1000)));
            if (ready < 0 && errno != EINTR)
            {
                break;
            }
            for (int i = 0; i < 2; ++i)
            {
                if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                {
                    continue;
                }
                char buffer[65536];
                const ssize_t count = read(fds[i].fd, buffer, sizeof(buffer));
                if (count > 0)
                {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(count));
                }
                else if (count == 0 || errno != EINTR)
                {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
            if (killed && ready == 0)
            {
                break;
            }
        }
        for (const pollfd& fd : fds)
        {
            if (fd.fd >= 0)
            {
                close(fd.fd);
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        Decode(status, result);
        return result;
    }

    BackgroundChild::BackgroundChild(const std::vector<std::string>& arguments, const ChildOptions& options)
    {
        const pid_t pid = fork();
        if (pid < 0)
        {
            throw std::runtime_error("fork failed");
        }
        if (pid == 0)
        {
            const int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, STDIN_FILENO);
            ExecChild(arguments, options);
        }
        m_pid = pid;
    }

    BackgroundChild::~BackgroundChild()
    {
        Kill();
    }

    bool BackgroundChild::IsRunning()
    {
        if (m_status || m_pid < 0)
        {
            return false;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_status = status;
            return false;
        }
        return true;
    }

    std::optional<int> BackgroundChild::Wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (IsRunning())
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                return std::nullopt;
            }
            usleep(10000);
        }
        return m_status;
    }

    void BackgroundChild::Kill()
    {
        if (m_pid > 0 && !m_status)
        {
            kill(m_pid, SIGKILL);
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            m_status = status;
        }
    }

    std::string LastJsonDocument(const std::string& output)
    {
        const std::size_t start = output.rfind("\n{\n");
        if (start != std::string::npos)
        {
            return output.substr(start + 1);
        }
        return output.rfind("{\n", 0) == 0 ? output : std::string();
    }
}
