#pragma once

#include "System/FileSystem/FileDescriptor.hpp"
#include "System/FileSystem/ReplacementFile.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace Orvia::System::Device::Usb
{
    // The parts of the running system that the gadget reads and changes: the kernel's and the
    // system's folders (/sys, /etc, /dev), the system commands it runs, and every change it
    // makes to configfs and to /etc. The installed program links the real system
    // (HidOverUsbHost.cpp). The test executables link a host of their own instead, which moves
    // every path under a folder of the test, records the commands and plays the kernel's part
    // in making and removing folders and in refusing attribute values.
    //
    // The calls that take a folder descriptor and a name also take the path that both name, for
    // the messages and for a test host; the change is made through the descriptor. Each change
    // answers 0 or the error number of its failure.
    class HidOverUsbHost
    {
    public:
        // A program's name, found in the system's program folders, followed by its arguments.
        using Command = std::vector<std::string>;

        // Where the system path `absolutePath` lies.
        static std::string Locate(std::string_view absolutePath);
        // Runs a command. A command that is not found or fails gives a Warning; the answer
        // is for the caller's own order of steps only.
        static bool RunCommand(const Command& command);

        // Makes the folder `name` (mode 0755) inside `folder`.
        static int MakeFolder(int folder, const std::string& name, const std::string& path);
        // Removes a folder (configfs removes its attributes and default groups with it).
        static int RemoveFolder(const std::string& path);
        // Makes the symbolic link `name` inside `folder`, pointing at `target`.
        static int MakeLink(const std::string& target, int folder, const std::string& name, const std::string& path);
        // Removes a link of a configuration (configfs unbinds a bound gadget with it).
        static int RemoveLink(const std::string& path);
        // Opens the attribute `name` inside `folder` for writing, without following a link;
        // one that is missing is created. No descriptor, with errno set, on failure.
        static FileSystem::FileDescriptor OpenAttribute(int folder, const std::string& name, const std::string& path);
        // Writes the whole value to an attribute opened by OpenAttribute, in one write: configfs
        // stores an attribute per write(2) call.
        static int WriteAttribute(int file, const std::string& path, std::string_view bytes);
        // Writes `bytes` into a file that is to replace its target (the udev rule, the systemd
        // unit). Until ReplaceFile the file has no name: the system sees no change yet.
        static int WriteFile(FileSystem::ReplacementFile& file, std::string_view bytes);
        // Puts a file written by WriteFile at its target, in place of what is there.
        static int ReplaceFile(FileSystem::ReplacementFile& file);
    };
}
