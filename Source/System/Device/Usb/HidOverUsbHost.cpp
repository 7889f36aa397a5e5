#include "System/Device/Usb/HidOverUsbHost.hpp"

#include "System/Device/Usb/HidOverUsbCommand.hpp"

#include <cerrno>
#include <filesystem>
#include <utility>

#include <unistd.h>

namespace Orvia::System::Device::Usb
{
    namespace
    {
        std::string s_root;
        HidOverUsbHost::CommandRunner s_commandRunner;
        HidOverUsbHost::FolderRemover s_folderRemover;
        HidOverUsbHost::WriteRefusal s_writeRefusal;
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

    void HidOverUsbHost::SetFolderRemover(FolderRemover remover)
    {
        s_folderRemover = std::move(remover);
    }

    void HidOverUsbHost::SetWriteRefusal(WriteRefusal refusal)
    {
        s_writeRefusal = std::move(refusal);
    }

    void HidOverUsbHost::Reset()
    {
        s_root.clear();
        s_commandRunner = nullptr;
        s_folderRemover = nullptr;
        s_writeRefusal = nullptr;
    }

    std::string HidOverUsbHost::Locate(std::string_view absolutePath)
    {
        return s_root + std::string(absolutePath);
    }

    bool HidOverUsbHost::RunCommand(const Command& command)
    {
        if (s_commandRunner)
        {
            return s_commandRunner(command);
        }
        return Helpers::RunProgram(command, Helpers::s_programFolders);
    }

    int HidOverUsbHost::RemoveFolder(const std::string& folder)
    {
        if (s_folderRemover)
        {
            return s_folderRemover(folder);
        }
        return ::rmdir(folder.c_str()) == 0 ? 0 : errno;
    }

    int HidOverUsbHost::RefusedWrite(const std::string& path)
    {
        return s_writeRefusal ? s_writeRefusal(path) : 0;
    }
}
