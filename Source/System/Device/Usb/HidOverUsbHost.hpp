#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Orvia::System::Device::Usb
{
    // The parts of the running system that the gadget changes: the kernel's and the system's
    // folders (/sys, /etc, /dev) and the shell. By default they are the real ones. Tests move
    // every absolute path under a folder of their own and take the shell commands instead of
    // running them.
    class HidOverUsbHost
    {
    public:
        using CommandRunner = std::function<void(const std::string& command)>;

        // Places every absolute path the gadget uses under `root`; empty is the real root.
        // A relative root is made absolute against the current folder.
        static void SetRoot(const std::string& root);
        // Hands every shell command to `runner`; an empty runner runs them through the C library.
        static void SetCommandRunner(CommandRunner runner);
        // Back to the real system.
        static void Reset();

        // Where the system path `absolutePath` lies.
        static std::string Locate(std::string_view absolutePath);
        // Runs a shell command; its exit status is not examined.
        static void RunCommand(const std::string& command);

        // `text` as one shell word: unchanged when it holds only characters the shell takes
        // literally, else in single quotes.
        static std::string QuoteShellWord(std::string_view text);
    };
}
