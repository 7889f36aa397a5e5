#pragma once

#include "System/Device/Usb/ConfigfsStandIn.hpp"
#include "System/Device/Usb/HidOverUsbHost.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/LogMessages.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestLogger.hpp"
#include "System/Log/StreamID.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    // A gadget test on a system of its own: /sys, /etc and /dev lie under a folder of the test,
    // commands are recorded (words joined by blanks) instead of run, and folders are removed
    // the way configfs removes them. The tests run as root on a real machine, so no gadget
    // function may be called before this fixture has moved the system away.
    class HidOverUsbTest : public FrameworkTest
    {
    protected:
        using Host = System::Device::Usb::HidOverUsbHost;

        HidOverUsbTest() : m_root(m_workingFolder.GetPath() + "/root")
        {
            for (const char* folder : {"/sys/kernel/config", "/sys/class/udc", "/etc/udev/rules.d",
                                       "/etc/systemd/system", "/dev"})
            {
                std::filesystem::create_directories(m_root + folder);
            }
            Host::SetRoot(m_root);
            Host::SetCommandRunner([this](const Host::Command& command) {
                std::string line;
                for (const std::string& word : command)
                {
                    line += (line.empty() ? "" : " ") + word;
                }
                m_commands.push_back(line);
                return !m_failingCommands.contains(line);
            });
            Host::SetFolderRemover(RemoveLikeConfigfs);
        }

        ~HidOverUsbTest() override { Host::Reset(); }

        // G, the gadget folder.
        std::string Gadget() const { return m_root + "/sys/kernel/config/usb_gadget/orviagadget"; }

        // The folders whose presence makes the gadget enabled.
        void CreateGadgetFolders() const
        {
            std::filesystem::create_directories(Gadget() + "/strings/0x409");
            std::filesystem::create_directories(Gadget() + "/configs/c.1/strings/0x409");
        }

        // Every entry under `folder`, relative to it, sorted; folders end with '/'.
        static std::vector<std::string> List(const std::string& folder)
        {
            std::vector<std::string> entries;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            {
                const std::string name = entry.path().lexically_relative(folder).string();
                entries.push_back(entry.is_directory() && !entry.is_symlink() ? name + "/" : name);
            }
            std::sort(entries.begin(), entries.end());
            return entries;
        }

        // Runs `action` with every System line of the log on standard output, and answers them.
        template <typename Action>
        std::string CaptureLog(Action action)
        {
            return CaptureSystemLog(m_application, action);
        }

        // The messages of the log lines in `output`, each after its type: "Error: ...".
        static std::vector<std::string> Messages(const std::string& output)
        {
            return Tests::LogMessages(output);
        }

        std::string m_root;
        std::vector<std::string> m_commands;
        // Recorded commands that answer a failure.
        std::set<std::string> m_failingCommands;
    };
}
