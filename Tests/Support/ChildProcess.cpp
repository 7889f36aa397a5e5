/*
 * Starts a program in a forked child whose standard input, output and error are memory files, and
 * which runs in its own process group and is killed when the parent dies. Tests can poll it, wait
 * for it, read its output and collect a result. The constructor builds argv and the environment
 * before fork, so the child only moves descriptors and execs. m_status is set once the child is
 * reaped. IsRunning, Wait and Kill all reach Reap, which kills what remains of the group before
 * collecting the zombie. Finish stores its ChildResult, so later calls return that same object.
 */
#include "Support/ChildProcess.hpp"

#include "Support/WaitFor.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvia::Tests
{
    namespace
    {
        // Standard streams live in memory files: nothing is left on disk, and the child never
        // blocks on a pipe nobody reads while the test drives it.
        int MemoryFile(const char* name)
        {
            // With close-on-exec set, the parent's copies do not leak into other programs; the
            // child gets its own copies through dup2, which clears the flag on the new descriptor.
            const int fd = memfd_create(name, MFD_CLOEXEC);
            if (fd < 0)
            {
                throw std::runtime_error(std::string("memfd_create failed: ") + std::strerror(errno));
            }
            return fd;
        }

        // Writes the whole input, retrying after EINTR, then rewinds so the child reads from the
        // start; an empty input gives an empty file, which the child sees as end of input at once.
        int InputFile(const std::string& input)
        {
            const int fd = MemoryFile("stdin");
            for (std::size_t written = 0; written < input.size();)
            {
                const ssize_t count = write(fd, input.data() + written, input.size() - written);
                if (count < 0 && errno != EINTR)
                {
                    close(fd);
                    throw std::runtime_error("writing the child's input failed");
                }
                // An interrupted call leaves count at -1, which must not be added to the position.
                written += count > 0 ? static_cast<std::size_t>(count) : 0;
            }
            lseek(fd, 0, SEEK_SET);
            return fd;
        }

        // pread at the text's length reads from offset 0 upward, whatever the shared file position
        // is after the child's writes, so each call returns the file as it stands now.
        std::string ReadAll(int fd)
        {
            std::string text;
            char buffer[65536];
            for (;;)
            {
                const ssize_t count = pread(fd, buffer, sizeof(buffer), static_cast<off_t>(text.size()));
                if (count > 0)
                {
                    text.append(buffer, static_cast<std::size_t>(count));
                }
                else if (count == 0 || errno != EINTR)
                {
                    return text;
                }
            }
        }

        // Keeps each inherited variable whose name options.environment does not mention, then adds
        // each entry that has a value, so an entry without one removes the variable. For example,
        // {LANG: "C", DISPLAY: empty} drops the inherited DISPLAY and replaces LANG with LANG=C.
        std::vector<std::string> Environment(const ChildOptions& options)
        {
            std::vector<std::string> variables;
            for (char** variable = environ; *variable != nullptr; ++variable)
            {
                const std::string text = *variable;
                // A variable without '=' is compared as a whole, since find then gives npos and
                // substr takes everything.
                if (options.environment.count(text.substr(0, text.find('='))) == 0)
                {
                    variables.push_back(text);
                }
            }
            for (const auto& [name, value] : options.environment)
            {
                if (value)
                {
                    variables.push_back(name + "=" + *value);
                }
            }
            return variables;
        }

        // The pointers refer into `strings`, which must outlive them and must not be resized; the
        // trailing null ends the array, as exec expects.
        std::vector<char*> Pointers(std::vector<std::string>& strings)
        {
            std::vector<char*> pointers;
            for (std::string& text : strings)
            {
                pointers.push_back(text.data());
            }
            pointers.push_back(nullptr);
            return pointers;
        }

        // In the child, where only async-signal-safe calls are sound: streams, group, the
        // parent-death signal, folder, then exec. A stream of -1 is left closed. Never returns.
        [[noreturn]] void ExecChild(char* const* argv, char* const* envp, const char* folder, const int streams[3],
                                    pid_t parent)
        {
            // A failing close or dup2 ends the child with 127, the same status a failed exec
            // gives; EBADF from close only means the stream was already closed.
            for (int target = 0; target < 3; ++target)
            {
                if (streams[target] < 0 ? close(target) < 0 && errno != EBADF : dup2(streams[target], target) < 0)
                {
                    _exit(127);
                }
            }
            // A group of its own lets KillGroup also reach programs that the launched program
            // starts.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have died before the signal was asked for.
            if (getppid() != parent)
            {
                _exit(127);
            }
            // The folder changes before exec, so a relative program path that contains a slash is
            // resolved inside the new folder.
            if (folder != nullptr && chdir(folder) != 0)
            {
                _exit(127);
            }
            // execvpe returns only on failure, and 127 then tells the parent that the program
            // could not be run.
            execvpe(argv[0], argv, envp);
            _exit(127);
        }
    }

    BackgroundChild::BackgroundChild(const std::vector<std::string>& arguments, const ChildOptions& options)
        : m_timeout(options.timeout)
    {
        // The launcher's words come before the arguments: launcher {"env", "X=1"} with arguments
        // {"prog"} runs env X=1 prog.
        std::vector<std::string> command = options.launcher;
        command.insert(command.end(), arguments.begin(), arguments.end());
        if (command.empty())
        {
            throw std::invalid_argument("no program to run");
        }
        // Only 0, 1 and 2 are accepted, because they index `streams` below.
        if (std::any_of(options.closedStreams.begin(), options.closedStreams.end(),
                        [](int stream) { return stream < 0 || stream > 2; }))
        {
            throw std::invalid_argument("only standard streams can be left closed");
        }
        std::vector<char*> argv = Pointers(command);
        std::vector<std::string> variables = Environment(options);
        std::vector<char*> envp = Pointers(variables);
        const char* folder = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();

        const int input = InputFile(options.input);
        m_out = MemoryFile("stdout");
        m_err = MemoryFile("stderr");
        // The parent keeps m_out and m_err open and reads them later; they share the files that
        // the child's output and error write to.
        int streams[3] = {input, m_out, m_err};
        for (const int closed : options.closedStreams)
        {
            streams[closed] = -1;
        }
        // Taken before fork, so the child can compare getppid against the id of the process that
        // started it.
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0)
        {
            ExecChild(argv.data(), envp.data(), folder, streams, parent);
        }
        // The input is closed whatever fork did; the child already holds its own copy as standard
        // input.
        close(input);
        if (pid < 0)
        {
            close(m_out);
            close(m_err);
            throw std::runtime_error("fork failed");
        }
        m_pid = pid;
        // Both sides set the group, so that it exists whichever runs first.
        setpgid(pid, pid);
        // If pidfd_open fails, m_pidFd is -1 and Wait falls back to short sleeps.
        m_pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }

    BackgroundChild::~BackgroundChild()
    {
        // Kill reaps a child that is still running, so no zombie is left behind; a negative
        // m_pidFd is skipped when closing.
        Kill();
        for (const int fd : {m_pidFd, m_out, m_err})
        {
            if (fd >= 0)
            {
                close(fd);
            }
        }
    }

    void BackgroundChild::KillGroup() const
    {
        // The negative id signals the whole group, and the child is also signalled on its own, in
        // case it is not in that group.
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
    }

    // The child's end is taken while it is still a zombie, whose id then cannot belong to anyone
    // else: what is left of its group (a program its launcher started) goes with it.
    void BackgroundChild::Reap(int flags)
    {
        // flags is WNOHANG to only look, or 0 to block until the end; WNOWAIT leaves the zombie in
        // place for the wait4 below.
        siginfo_t info{};
        int result = 0;
        while ((result = waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT | flags)) < 0 &&
               errno == EINTR)
        {
        }
        // An error, or no end yet under WNOHANG (si_pid then stays 0 from the zeroed info), leaves
        // m_status unset.
        if (result != 0 || info.si_pid != m_pid)
        {
            return;
        }
        KillGroup();
        int status = 0;
        rusage usage{};
        while (wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR)
        {
        }
        // ru_maxrss is given in kilobytes on Linux, hence the field's name.
        m_status = status;
        m_peakResidentKib = usage.ru_maxrss;
    }

    bool BackgroundChild::IsRunning()
    {
        // Once the child is reaped, the status never changes, so the child is not waited for
        // again.
        if (!m_status)
        {
            Reap(WNOHANG);
        }
        return !m_status;
    }

    bool BackgroundChild::WaitForProgram(const std::string& name, std::chrono::milliseconds timeout)
    {
        // The kernel keeps the first 15 bytes of the name, and sets it late in the exec.
        const std::string expected = name.substr(0, 15) + "\n";
        const std::string comm = "/proc/" + std::to_string(m_pid) + "/comm";
        // True only if the name appeared while the child still runs: a child that exits first ends
        // the wait early, but the call then answers false.
        return WaitFor(
            [&] {
                std::ifstream file(comm);
                const std::string shown((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                return shown == expected || !IsRunning();
            },
            timeout) &&
               IsRunning();
    }

    std::string BackgroundChild::GetOutput() const
    {
        return ReadAll(m_out);
    }

    std::string BackgroundChild::GetErrors() const
    {
        return ReadAll(m_err);
    }

    std::chrono::nanoseconds BackgroundChild::GetCpuTime() const
    {
        // schedstat's first field is the thread's time on a CPU in nanoseconds; unlike the
        // tick-counted figures of /proc/PID/stat it sees the short slices of a nearly idle program.
        std::chrono::nanoseconds total{0};
        // A reaped child's id may already belong to another process.
        if (m_status)
        {
            return total;
        }
        std::error_code error;
        const std::filesystem::path tasks = "/proc/" + std::to_string(m_pid) + "/task";
        // With the error_code overload, a missing task folder gives no entries, so the total stays
        // 0.
        for (const auto& task : std::filesystem::directory_iterator(tasks, error))
        {
            std::ifstream stream(task.path() / "schedstat");
            long long nanoseconds = 0;
            // A thread that ended meanwhile has no readable file and is skipped.
            if (stream >> nanoseconds)
            {
                total += std::chrono::nanoseconds(nanoseconds);
            }
        }
        return total;
    }

    // Answers the raw wait status once the child has ended, or nullopt if the timeout runs out
    // first. Each round waits at most 1000 ms on the pid descriptor, which wakes at the end, or
    // sleeps 5 ms without one: 2500 ms polls for 1000, 1000 and then 500 ms.
    std::optional<int> BackgroundChild::Wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (IsRunning())
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
            {
                return std::nullopt;
            }
            // The pid file descriptor becomes readable at the end; without one, poll slowly.
            pollfd end{m_pidFd, POLLIN, 0};
            // With nfds 0, poll only sleeps for the timeout.
            poll(&end, m_pidFd >= 0 ? 1 : 0, static_cast<int>(std::min<long>(left.count(), m_pidFd >= 0 ? 1000 : 5)));
        }
        return m_status;
    }

    const ChildResult& BackgroundChild::Finish()
    {
        return Finish(m_timeout);
    }

    // A child still running at the timeout is killed and reaped, so its status then reports the
    // signal. The result is built once; later calls ignore the timeout and return the stored
    // result.
    const ChildResult& BackgroundChild::Finish(std::chrono::milliseconds timeout)
    {
        if (!m_result)
        {
            if (!Wait(timeout))
            {
                Kill();
            }
            ChildResult result;
            result.out = GetOutput();
            result.err = GetErrors();
            result.peakResidentKib = m_peakResidentKib;
            // If the child could not be reaped, exitCode and signal keep their defaults.
            if (m_status && WIFEXITED(*m_status))
            {
                result.exitCode = WEXITSTATUS(*m_status);
            }
            else if (m_status && WIFSIGNALED(*m_status))
            {
                result.signal = WTERMSIG(*m_status);
            }
            m_result = std::move(result);
        }
        return *m_result;
    }

    void BackgroundChild::Kill()
    {
        // Only a child not yet reaped is signalled, since after reaping its id may belong to
        // another process.
        if (m_pid > 0 && !m_status)
        {
            KillGroup();
            Reap(0);
        }
    }

    ChildResult RunChild(const std::vector<std::string>& arguments, const ChildOptions& options)
    {
        BackgroundChild child(arguments, options);
        // The child object is destroyed on return, closing its memory files after the result has
        // copied their text.
        return child.Finish();
    }

    // Answers the last JSON document, taken to begin on a line that is just "{". That is the text
    // from the last "\n{\n" on, the whole output if it starts with "{\n", and empty otherwise. For
    // "log\n{\n}\n{\n\"a\":1\n}\n" it gives "{\n\"a\":1\n}\n".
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
