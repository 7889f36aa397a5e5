/*
 * Declares Process, a small value holding a process id, with static lookups, a starter and
 * per-process queries. Each operation defers to one private *Platform member, so a platform
 * supplies only those members.
 */
#pragma once

#include "System/FileSystem/Path.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvia::System::Processes
{
    // An operating-system process, named by its id; 0 means none.
    class Process
    {
    public:
        // Id 0, the empty process.
        Process() = default;

        unsigned long GetId() const { return m_processId; }
        bool IsValid() const;

        // The process with `id`, or the empty one when that id fails IsValid.
        static Process Get(unsigned long id);
        static Process GetCurrent();
        // The process that owns the active window.
        static Process GetActive();
        // Activates the window that ProcessWindow::Get gives for this process; false when there is
        // none or activation fails.
        bool SetActive();

        // The executable's file name into `out`; `out` is unchanged when it cannot be read.
        const char* GetName(std::string& out) const;
        static std::string GetExecutableName(std::string_view name);
        static std::string& EscapeArgument(std::string& argument);

        static Process Start(const FileSystem::Path& executable, const std::vector<std::string>& arguments);
        void Terminate();
        static bool TerminateAll(std::string_view filterName);
        // Calls `visitor` for processes matching `filterName` and returns the count that the
        // platform member reports.
        static std::uint64_t ForEachProcess(const std::function<void(Process&)>& visitor, std::string_view filterName);

        bool IsElevated() const;
        // The effective user id from the process's status file, when it can be read.
        std::optional<std::uint32_t> GetEffectiveUserId() const;

    private:
        // Private, so outside code gets a Process only from Get, GetCurrent, GetActive or Start,
        // or as the empty default.
        explicit Process(unsigned long id) : m_processId(id) {}

        bool IsValidPlatform() const;
        static unsigned long GetProcessIdPlatform();
        const char* GetNamePlatform(std::string& out) const;
        static std::string GetExecutableNamePlatform(std::string_view name);
        static std::string& EscapeArgumentPlatform(std::string& argument);
        static Process StartPlatform(const FileSystem::Path& executable, const std::vector<std::string>& arguments);
        void TerminatePlatform();
        static std::uint64_t ForEachProcessPlatform(const std::function<void(Process&)>& visitor,
                                                    std::string_view filterName);
        bool IsElevatedPlatform() const;

        // 0 is the empty process.
        unsigned long m_processId = 0;
    };
}
