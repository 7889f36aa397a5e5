#include "System/Device/Usb/HidOverUsbCommand.hpp"

#include "System/Device/Usb/HidOverUsbMessage.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvia::System::Device::Usb::Helpers
{
    namespace
    {
        std::string Describe(const std::vector<std::string>& command)
        {
            std::string text;
            for (const std::string& word : command)
            {
                text += (text.empty() ? "" : " ") + word;
            }
            return text;
        }

        struct FileActionsDeleter
        {
            void operator()(posix_spawn_file_actions_t* actions) const
            {
                posix_spawn_file_actions_destroy(actions);
                delete actions;
            }
        };
        using FileActions = std::unique_ptr<posix_spawn_file_actions_t, FileActionsDeleter>;

        // Whether `descriptor` is a standard stream the child can inherit. One that is closed,
        // or open only for this process (close-on-exec: a file of ours that took the number
        // after the stream was closed), is not.
        bool IsInheritable(int descriptor)
        {
            const int flags = ::fcntl(descriptor, F_GETFD);
            return flags >= 0 && (flags & FD_CLOEXEC) == 0;
        }

        // Standard output of the child goes to standard error: the setup tool's own standard
        // output holds its result document only. A standard stream this process lacks is
        // /dev/null for the child, so that the command runs whatever state 0 to 2 are in.
        FileActions MakeFileActions()
        {
            auto actions = std::make_unique<posix_spawn_file_actions_t>();
            if (posix_spawn_file_actions_init(actions.get()) != 0)
            {
                return nullptr;
            }
            FileActions owned(actions.release());
            const bool errorInherited = IsInheritable(STDERR_FILENO);
            const int results[] = {
                IsInheritable(STDIN_FILENO)
                    ? 0
                    : posix_spawn_file_actions_addopen(owned.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
                errorInherited ? posix_spawn_file_actions_adddup2(owned.get(), STDERR_FILENO, STDOUT_FILENO)
                               : posix_spawn_file_actions_addopen(owned.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0),
                errorInherited
                    ? 0
                    : posix_spawn_file_actions_addopen(owned.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0),
            };
            for (const int result : results)
            {
                if (result != 0)
                {
                    return nullptr;
                }
            }
            return owned;
        }

        int Wait(pid_t child)
        {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0)
            {
                if (errno != EINTR)
                {
                    return -1;
                }
            }
            return status;
        }
    }

    std::string FindProgram(std::string_view name, const std::vector<std::string>& folders)
    {
        if (name.empty() || name.find('/') != std::string_view::npos)
        {
            return {};
        }
        for (const std::string& folder : folders)
        {
            const std::string path = folder + "/" + std::string(name);
            struct stat status = {};
            if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0)
            {
                return path;
            }
        }
        return {};
    }

    bool RunProgram(const std::vector<std::string>& command, const std::vector<std::string>& folders)
    {
        const std::string program = command.empty() ? std::string() : FindProgram(command.front(), folders);
        if (program.empty())
        {
            ReportWarning("Command '" + Describe(command) + "' was not run: its program was not found.");
            return false;
        }
        std::vector<char*> arguments;
        for (const std::string& word : command)
        {
            arguments.push_back(const_cast<char*>(word.c_str()));
        }
        arguments.push_back(nullptr);

        const FileActions actions = MakeFileActions();
        pid_t child = 0;
        const int error =
            actions ? posix_spawn(&child, program.c_str(), actions.get(), nullptr, arguments.data(), environ) : ENOMEM;
        if (error != 0)
        {
            ReportWarning("Command '" + Describe(command) + "' could not be started: " + std::strerror(error) + ".");
            return false;
        }
        const int status = Wait(child);
        if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        {
            return true;
        }
        std::string how = "ended without a status";
        if (status >= 0 && WIFEXITED(status))
        {
            how = "exited with status " + std::to_string(WEXITSTATUS(status));
        }
        else if (status >= 0 && WIFSIGNALED(status))
        {
            how = "ended by signal " + std::to_string(WTERMSIG(status));
        }
        ReportWarning("Command '" + Describe(command) + "' " + how + ".");
        return false;
    }
}
