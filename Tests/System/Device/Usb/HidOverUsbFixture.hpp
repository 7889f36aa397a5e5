#pragma once

#include "System/Device/Usb/ConfigfsStandIn.hpp"
#include "System/Device/Usb/HidOverUsbTestHost.hpp"
#include "System/Device/Usb/SystemctlStandIn.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/LogMessages.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestLogger.hpp"
#include "System/Log/StreamID.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Orvia::Tests
{
    // A gadget test on a system of its own: /sys, /etc and /dev lie under a folder of the test,
    // commands are recorded (words joined by blanks) instead of run, and configfs and systemctl
    // are played by their stand-ins. The tests run as root on a real machine, so no gadget function may be
    // called before this fixture has moved the system away.
    class HidOverUsbTest : public FrameworkTest
    {
    public:
        // The udev rule Enable writes.
        static std::string RuleText() { return "KERNEL==\"hidg*\", MODE=\"0666\"\n\n"; }

        // The unit Enable writes: it names this very test program, the running executable.
        static std::string ExpectedUnit()
        {
            return "[Unit]\n"
                   "Description=Setup Orvia HID Gadget\n"
                   "After=multi-user.target\n"
                   "\n"
                   "[Service]\n"
                   "Type=oneshot\n"
                   "ExecStart=" +
                   std::filesystem::read_symlink("/proc/self/exe").string() +
                   " -ehu\n"
                   "RemainAfterExit=yes\n"
                   "\n"
                   "[Install]\n"
                   "WantedBy=multi-user.target\n"
                   "\n";
        }

        // The commands of a whole Enable and of a Disable of an installed unit, in order.
        static std::vector<std::string> EnableCommands()
        {
            return {"modprobe libcomposite", "udevadm control --reload-rules", "udevadm trigger",
                    "systemctl enable orvia-hid-gadget.service"};
        }
        static std::vector<std::string> DisableCommands()
        {
            return {"systemctl stop orvia-hid-gadget.service", "systemctl disable orvia-hid-gadget.service"};
        }

        // Every entry of the finished gadget, as List shows it.
        static std::vector<std::string> FinishedTree()
        {
            return {"UDC", "bcdDevice", "bcdUSB", "configs/", "configs/c.1/", "configs/c.1/MaxPower",
                    "configs/c.1/hid.usb1", "configs/c.1/hid.usb2", "configs/c.1/hid.usb3", "configs/c.1/strings/",
                    "configs/c.1/strings/0x409/", "configs/c.1/strings/0x409/configuration", "functions/",
                    "functions/hid.usb1/", "functions/hid.usb1/protocol", "functions/hid.usb1/report_desc",
                    "functions/hid.usb1/report_length", "functions/hid.usb1/subclass", "functions/hid.usb2/",
                    "functions/hid.usb2/protocol", "functions/hid.usb2/report_desc", "functions/hid.usb2/report_length",
                    "functions/hid.usb2/subclass", "functions/hid.usb3/", "functions/hid.usb3/protocol",
                    "functions/hid.usb3/report_desc", "functions/hid.usb3/report_length", "functions/hid.usb3/subclass",
                    "idProduct", "idVendor", "strings/", "strings/0x409/", "strings/0x409/manufacturer",
                    "strings/0x409/product", "strings/0x409/serialnumber"};
        }

        // What /etc holds after a finished Enable, as List shows it.
        static std::vector<std::string> InstalledEtc()
        {
            return {"systemd/", "systemd/system/", "systemd/system/multi-user.target.wants/",
                    "systemd/system/multi-user.target.wants/orvia-hid-gadget.service",
                    "systemd/system/orvia-hid-gadget.service", "udev/", "udev/rules.d/", "udev/rules.d/99-hidg.rules"};
        }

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
                return !m_failingCommands.contains(line) &&
                       (command.front() != "systemctl" || RunLikeSystemctl(m_root, command));
            });
            UseConfigfsStandIn();
        }

        ~HidOverUsbTest() override { Host::Reset(); }

        // G, the gadget folder.
        std::string Gadget() const { return m_root + "/sys/kernel/config/usb_gadget/orviagadget"; }
        std::string Rule() const { return m_root + "/etc/udev/rules.d/99-hidg.rules"; }
        std::string Unit() const { return m_root + "/etc/systemd/system/orvia-hid-gadget.service"; }
        // The link `systemctl enable` makes for the unit.
        std::string WantsLink() const
        {
            return m_root + "/etc/systemd/system/multi-user.target.wants/orvia-hid-gadget.service";
        }

        void AddController(const std::string& name) const
        {
            std::filesystem::create_directory(m_root + "/sys/class/udc/" + name);
        }

        // Writes to `path` fail with `error`, as a value the kernel refuses or a read-only file
        // system does.
        static void Refuse(const std::string& path, int error)
        {
            Host::SetWriteRefusal([=](const std::string& written, std::string_view bytes) {
                return written == path ? error : RefuseLikeConfigfs(written, bytes);
            });
        }

        static unsigned Mode(const std::string& path)
        {
            struct stat status = {};
            return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
        }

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

        // What Enable says when the run ends with the unit not enabled.
        static constexpr const char* s_notEnabled =
            "Error: The unit 'orvia-hid-gadget.service' is not enabled: the gadget will not come back after a reboot.";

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
