#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace Orvia::Tests
{
    // The exit status RunWithReadOnly answers when the child cannot have a mount namespace of
    // its own (not root, or a sandbox that refuses it).
    constexpr int s_noMountNamespace = 77;

    // Runs `action` in a child process in which the folder `folder` is mounted read-only, as a
    // device that boots from a read-only root has it, and answers its exit status: 0 when
    // `action` answered true, 1 when false, s_noMountNamespace when the folder cannot be made
    // read-only there. Everything else of the file system is shared with this process.
    inline int RunWithReadOnly(const std::string& folder, const std::function<bool()>& action)
    {
        const pid_t child = ::fork();
        if (child == 0)
        {
            const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                                 ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                                 ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                                 ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                         nullptr) == 0;
            ::_exit(!mounted ? s_noMountNamespace : action() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}
