#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvia::System::Device::Usb
{
    // The parts of the running system that the gadget changes: the kernel's and the system's
    // folders (/sys, /etc, /dev), the system commands it runs and the removal of configfs
    // folders. By default they are the real ones. In-process tests move every absolute path
    // under a folder of their own, take the commands instead of running them, and play the
    // kernel's part in removing folders and refusing attribute values.
    class HidOverUsbHost
    {
    public:
        // A program's name, found in the system's program folders, followed by its arguments.
        using Command = std::vector<std::string>;
        // Runs a command; true when it ran and exited with status 0.
        using CommandRunner = std::function<bool(const Command& command)>;
        // Removes one folder; 0, or the error number of the failure.
        using FolderRemover = std::function<int(const std::string& folder)>;
        // An error number for a write to `path` that the kernel refuses, or 0.
        using WriteRefusal = std::function<int(const std::string& path)>;

        // Places every absolute path the gadget uses under `root`; empty is the real root.
        // A relative root is made absolute against the current folder.
        static void SetRoot(const std::string& root);
        // Hands every command to `runner`; an empty runner runs them from the program folders.
        static void SetCommandRunner(CommandRunner runner);
        // Hands every folder removal to `remover`; an empty one calls rmdir(2).
        static void SetFolderRemover(FolderRemover remover);
        static void SetWriteRefusal(WriteRefusal refusal);
        // Back to the real system.
        static void Reset();

        // Where the system path `absolutePath` lies.
        static std::string Locate(std::string_view absolutePath);
        // Runs a command. A command that is not found or fails gives a Warning; the answer
        // is for the caller's own order of steps only.
        static bool RunCommand(const Command& command);
        // Removes an empty folder (configfs removes a folder's attributes itself); 0 or the
        // error number.
        static int RemoveFolder(const std::string& folder);
        // The error number with which the kernel refuses a write to `path`, or 0.
        static int RefusedWrite(const std::string& path);
    };
}
