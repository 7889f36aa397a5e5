#pragma once

#include "System/Device/Usb/HidOverUsbHost.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace Orvia::Tests
{
    // The gadget's host as the test executables link it (HidOverUsbTestHost.cpp, in place of
    // the real one): the real system until a test moves it. A test places every absolute path
    // under a folder of its own, takes the commands instead of running them, plays the kernel's
    // part in making and removing folders and in refusing attribute values, and watches every
    // change before it is made.
    class HidOverUsbTestHost
    {
    public:
        using Host = System::Device::Usb::HidOverUsbHost;
        using Command = Host::Command;
        // Runs a command; true when it ran and exited with status 0.
        using CommandRunner = std::function<bool(const Command& command)>;
        // Makes or removes one folder, or removes one link; 0, or the error number of the failure.
        using FolderChange = std::function<int(const std::string& folder)>;
        // Makes the symbolic link `link` pointing at `target`; 0, or the error number of the failure.
        using LinkMaker = std::function<int(const std::string& target, const std::string& link)>;
        // An error number for writing `bytes` to `path` that the kernel refuses, or 0.
        using WriteRefusal = std::function<int(const std::string& path, std::string_view bytes)>;

        // One change the gadget code is about to make: "mkdir", "rmdir", "link", "unlink",
        // "write", "rename" or "run", the path it changes (the command's words joined by blanks for
        // "run"), and the bytes of a write.
        struct Change
        {
            std::string kind;
            std::string path;
            std::string bytes;
        };
        using ChangeObserver = std::function<void(const Change& change)>;

        // Places every absolute path the gadget uses under `root`; empty is the real root.
        // A relative root is made absolute against the current folder.
        static void SetRoot(const std::string& root);
        // Hands every command to `runner`; an empty runner runs them from the program folders.
        static void SetCommandRunner(CommandRunner runner);
        // Hands every folder made to `maker`; an empty one calls mkdir(2).
        static void SetFolderMaker(FolderChange maker);
        // Hands every folder removal to `remover`; an empty one calls rmdir(2).
        static void SetFolderRemover(FolderChange remover);
        // Hands every link made to `maker`; an empty one calls symlinkat(2).
        static void SetLinkMaker(LinkMaker maker);
        // Hands every removal of a configuration's link to `remover`; an empty one calls unlink(2).
        static void SetLinkRemover(FolderChange remover);
        // Consulted before every attribute write, and before the rule or the unit is written
        // (which is no change of its own: the file gets its name only when it is renamed into
        // place). A refused write leaves the attribute, or the file, as it was. As in configfs, an
        // attribute is opened without truncating it and an empty write stores nothing.
        static void SetWriteRefusal(WriteRefusal refusal);
        // Called before every change, and before it is refused.
        static void SetChangeObserver(ChangeObserver observer);
        // Back to the real system.
        static void Reset();
    };
}
