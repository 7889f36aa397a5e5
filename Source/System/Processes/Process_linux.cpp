/*
 * Linux side of Process: it reads /proc to name, list and inspect processes, and uses kill and
 * posix_spawn to probe, end and start them. Ids are held as unsigned long and are checked against
 * pid_max before any cast to pid_t that reaches kill. ForEachProcessPlatform builds a Process for
 * each numeric /proc entry and, when a filter is given, compares its name with it. User ids come
 * from the status file's Uid: line, except for the calling process itself, which asks geteuid.
 */
#include "System/Processes/Process.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <spawn.h>
#include <unistd.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Processes
{
    namespace
    {
        // readlink buffer size, one byte short of the array so the terminator always fits; a
        // longer link target is cut to this length.
        constexpr std::size_t s_linkLimit = 4095;

        std::string ProcPath(unsigned long id, const char* entry)
        {
            // For example ProcPath(42, "exe") gives "/proc/42/exe".
            return "/proc/" + std::to_string(id) + "/" + entry;
        }

        bool IsDecimal(const char* name)
        {
            // An empty name is no process id; "." and ".." fail in the loop below.
            if (*name == '\0')
            {
                return false;
            }
            for (; *name != '\0'; ++name)
            {
                if (*name < '0' || *name > '9')
                {
                    return false;
                }
            }
            return true;
        }

        // The kernel's largest process id can be raised only up to this.
        constexpr unsigned long s_pidLimit = 4194304;

        // Ids above pid_max name no process; cast to pid_t they would name a process group or,
        // as -1, every process kill may reach.
        bool IsInPidRange(unsigned long id)
        {
            unsigned long pidMax = s_pidLimit;
            std::ifstream file("/proc/sys/kernel/pid_max");
            // An unreadable file, a zero or a value above the limit all fall back to the limit.
            // With pid_max 32768, id 40000 is rejected; id 0 always is.
            if (!(file >> pidMax) || pidMax == 0 || pidMax > s_pidLimit)
            {
                pidMax = s_pidLimit;
            }
            return id >= 1 && id <= pidMax;
        }

        // The four user ids of a status file's "Uid:" line; -1 for any that cannot be read.
        bool ReadUserIds(unsigned long id, long (&ids)[4])
        {
            // Fails only when the status file cannot be opened, as when the process has gone.
            std::ifstream status(ProcPath(id, "status"));
            if (!status.is_open())
            {
                return false;
            }
            std::string line;
            while (std::getline(status, line))
            {
                // The line holds real, effective, saved and filesystem user ids in that order, so
                // ids[1] is the effective one.
                if (line.size() >= 4 && line.compare(0, 4, "Uid:") == 0)
                {
                    std::istringstream fields(line);
                    std::string label;
                    fields >> label;
                    for (long& value : ids)
                    {
                        if (!(fields >> value))
                        {
                            value = -1;
                            // Clearing the failed state lets the loop go on, so each remaining
                            // slot is still set.
                            fields.clear();
                        }
                    }
                    return true;
                }
            }
            // No Uid: line still counts as read, with every id -1; callers then see ids[1] below
            // zero.
            for (long& value : ids)
            {
                value = -1;
            }
            return true;
        }
    }

    bool Process::IsValidPlatform() const
    {
        if (!IsInPidRange(m_processId))
        {
            return false;
        }
        // Signal 0 sends nothing and only checks the target; EPERM means the process exists but
        // may not be signalled, so it still counts as valid.
        return kill(static_cast<pid_t>(m_processId), 0) == 0 || errno == EPERM;
    }

    unsigned long Process::GetProcessIdPlatform()
    {
        return static_cast<unsigned long>(getpid());
    }

    const char* Process::GetNamePlatform(std::string& out) const
    {
        const std::string path = ProcPath(m_processId, "exe");
        char target[s_linkLimit + 1];
        // readlink writes no terminator, so the length it returns is used to add one.
        const ssize_t length = readlink(path.c_str(), target, s_linkLimit);
        if (length < 0)
        {
            // errno is saved before the log call can change it.
            const int error = errno;
            ORVIA_LOG(System, Warning, "Failed to get process '", m_processId, "' name: ", std::strerror(error));
            // On failure `out` is left as the caller passed it.
            return out.c_str();
        }
        target[length] = '\0';
        const char* slash = std::strrchr(target, '/');
        // Keeps the part after the last slash, so "/usr/bin/tool" gives "tool".
        out = slash != nullptr ? slash + 1 : target;
        return out.c_str();
    }

    std::string Process::GetExecutableNamePlatform(std::string_view name)
    {
        return std::string(name);
    }

    std::string& Process::EscapeArgumentPlatform(std::string& argument)
    {
        return argument;
    }

    Process Process::StartPlatform(const FileSystem::Path& executable, const std::vector<std::string>& arguments)
    {
        const std::string file = executable.GetString();
        std::vector<char*> argv;
        // argv[0] is the executable path; the strings outlive the spawn call, and posix_spawn does
        // not write through these pointers.
        argv.push_back(const_cast<char*>(file.c_str()));
        for (const std::string& argument : arguments)
        {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);

        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The child starts in a new session of its own rather than the caller's.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t child = 0;
        // The path is used as given, with no PATH search; the child inherits this process's
        // environment. The error comes back as the result, not in errno.
        const int result = posix_spawn(&child, file.c_str(), nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        if (result != 0)
        {
            ORVIA_LOG(System, Error, "Failed to start process: ", file);
            // A default Process stands for a failed start.
            return Process();
        }
        return Process(static_cast<unsigned long>(child));
    }

    void Process::TerminatePlatform()
    {
        // Out-of-range ids are ignored without a log line.
        if (!IsInPidRange(m_processId))
        {
            return;
        }
        // SIGKILL cannot be caught, so the target gets no chance to clean up.
        if (kill(static_cast<pid_t>(m_processId), SIGKILL) == 0)
        {
            ORVIA_LOG(System, Info, "Process '", m_processId, "' terminated successfully.");
        }
        else
        {
            ORVIA_LOG(System, Info, "Process '", m_processId, "' termination failed.");
        }
    }

    std::uint64_t Process::ForEachProcessPlatform(const std::function<void(Process&)>& visitor,
                                                  std::string_view filterName)
    {
        // closedir runs on every way out, the assertion included.
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc"), closedir);
        ORVIA_ASSERT(dir != nullptr, "Failed to get process count.");
        std::uint64_t count = 0;
        while (const dirent* entry = readdir(dir.get()))
        {
            // Skips entries such as "self" that are not process ids.
            if (!IsDecimal(entry->d_name))
            {
                continue;
            }
            // IsDecimal has already checked the digits, so strtoul reads the whole name.
            Process process(std::strtoul(entry->d_name, nullptr, 10));
            if (!filterName.empty())
            {
                std::string name;
                process.GetName(name);
                // A name that differs, an empty one included, skips the process.
                if (name != filterName)
                {
                    continue;
                }
            }
            visitor(process);
            // Only visited processes are counted.
            ++count;
        }
        return count;
    }

    bool Process::IsElevatedPlatform() const
    {
        // The own process is answered from geteuid without reading /proc.
        if (m_processId == GetProcessIdPlatform())
        {
            return geteuid() == 0;
        }
        long ids[4];
        if (!ReadUserIds(m_processId, ids))
        {
            ORVIA_LOG(System, Warning, "Can't access process: ", m_processId);
            return false;
        }
        // Root is user id 0; an unread id of -1 counts as not elevated.
        return ids[1] == 0;
    }

    std::optional<std::uint32_t> Process::GetEffectiveUserId() const
    {
        if (m_processId == GetProcessIdPlatform())
        {
            return static_cast<std::uint32_t>(geteuid());
        }
        long ids[4];
        // No value when the status file cannot be opened or its effective id was not read.
        if (!ReadUserIds(m_processId, ids) || ids[1] < 0)
        {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(ids[1]);
    }
}
