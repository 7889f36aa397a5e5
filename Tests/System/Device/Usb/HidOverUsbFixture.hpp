#pragma once

#include "System/Device/Usb/ConfigfsStandIn.hpp"
#include "System/Device/Usb/HidOverUsbTestHost.hpp"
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
    // commands are recorded (words joined by blanks) instead of run, and configfs is played by
    // its stand-in. The tests run as root on a real machine, so no gadget function may be
    // called before this fixture has moved the system away.
    class HidOverUsbTest : public FrameworkTest
    {
    protected:
        using Host = HidOverUsbTestHost;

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
            UseConfigfsStandIn();
        }

        ~HidOverUsbTest() override { Host::Reset(); }

        // G, the gadget folder.
        std::string Gadget() const { return m_root + "/sys/kernel/config/usb_gadget/orviagadget"; }

        // The gadget folder as configfs makes it, with its attributes and default groups.
        void CreateGadget() const
        {
            std::filesystem::create_directories(m_root + "/sys/kernel/config/usb_gadget");
            MakeLikeConfigfs(Gadget());
        }

        // What an interrupted Enable made first: the gadget and its strings and configuration
        // folders, as configfs makes them, without any value written.
        void CreateGadgetFolders() const
        {
            CreateGadget();
            for (const char* folder : {"/strings/0x409", "/configs/c.1", "/configs/c.1/strings/0x409"})
            {
                MakeLikeConfigfs(Gadget() + folder);
            }
        }

        // Records every change the gadget code makes from now on: its kind and its path below
        // the root ("write /sys/kernel/config/usb_gadget/orviagadget/UDC").
        void RecordChanges()
        {
            Host::SetChangeObserver([this](const Host::Change& change) {
                m_changes.push_back(change.kind + " " +
                                    (change.path.starts_with(m_root) ? change.path.substr(m_root.size()) : change.path));
            });
        }

        // An attribute as configfs shows it, without the line feed that follows most values.
        static std::string Shown(const std::string& path)
        {
            std::string content = ReadFile(path);
            if (!content.empty() && content.back() == '\n')
            {
                content.pop_back();
            }
            return content;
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
        std::vector<std::string> m_changes;
        // Recorded commands that answer a failure.
        std::set<std::string> m_failingCommands;
    };
}
