#include "System/Device/Usb/HidOverUsbHost.hpp"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace Orvia::System::Device::Usb
{
    namespace
    {
        std::string s_root;
        HidOverUsbHost::CommandRunner s_commandRunner;

        bool IsLiteralInShell(char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string_view("@%+=:,./-_").find(c) != std::string_view::npos;
        }
    }

    void HidOverUsbHost::SetRoot(const std::string& root)
    {
        s_root = root.empty() ? std::string() : std::filesystem::absolute(root).string();
        // A trailing separator would double the one every absolute path starts with.
        while (s_root.size() > 1 && s_root.back() == '/')
        {
            s_root.pop_back();
        }
        if (s_root == "/")
        {
            s_root.clear();
        }
    }

    void HidOverUsbHost::SetCommandRunner(CommandRunner runner)
    {
        s_commandRunner = std::move(runner);
    }

    void HidOverUsbHost::Reset()
    {
        s_root.clear();
        s_commandRunner = nullptr;
    }

    std::string HidOverUsbHost::Locate(std::string_view absolutePath)
    {
        return s_root + std::string(absolutePath);
    }

    void HidOverUsbHost::RunCommand(const std::string& command)
    {
        if (s_commandRunner)
        {
            s_commandRunner(command);
            return;
        }
        [[maybe_unused]] const int status = std::system(command.c_str());
    }

    std::string HidOverUsbHost::QuoteShellWord(std::string_view text)
    {
        bool literal = !text.empty();
        for (const char c : text)
        {
            literal = literal && IsLiteralInShell(c);
        }
        if (literal)
        {
            return std::string(text);
        }
        // Inside single quotes only the quote itself is special: close, escape it, reopen.
        std::string quoted = "'";
        for (const char c : text)
        {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return quoted + "'";
    }
}
