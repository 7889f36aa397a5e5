#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Device/Usb/HidOverUsbFiles.hpp"
#include "System/Device/Usb/HidOverUsbHost.hpp"
#include "System/Device/Usb/HidOverUsbMessage.hpp"
#include "System/Device/Usb/HidOverUsbUnit.hpp"
#include "System/Device/Usb/HidReportKeyboard.hpp"
#include "System/Device/Usb/HidReportMouse.hpp"
#include "System/Device/Usb/HidReportTouchscreen.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace Orvia::System::Device::Usb
{
    namespace
    {
        const std::string s_configfsAbsoluteDirectoryName = "/sys/kernel/config";
        const std::string s_gadgetRelativeDirectoryName = "usb_gadget/orviagadget";
        const std::string s_udcAbsoluteDirectoryName = "/sys/class/udc";
        const std::string s_serviceAbsoluteDirectoryName = "/etc/systemd/system";
        const std::string s_udevRuleAbsoluteFileName = "/etc/udev/rules.d/99-hidg.rules";
        const std::string s_serviceName = "orvia-hid-gadget.service";

        // One rule line and an empty line: every user may open the gadget's device nodes.
        const std::string s_udevRule = "KERNEL==\"hidg*\", MODE=\"0666\"\n\n";

        const std::string s_stringsDirectory = "strings/0x409";
        const std::string s_configDirectory = "configs/c.1";

        struct Function
        {
            int index;
            int protocol;
            int subclass;
            int reportLength;
            std::span<const std::uint8_t> descriptor;
        };

        const Function s_functions[] = {
            {1, 1, 1, Keyboard::HIDKeyboard::s_reportLength, Keyboard::HIDKeyboard::s_reportMap},
            {2, 0, 0, Mouse::HIDMouse::s_reportLength, Mouse::HIDMouse::s_reportMap},
            {3, 0, 0, Display::HidTouchscreen::s_reportLength, Display::HidTouchscreen::s_reportMap},
        };

        std::string Gadget()
        {
            return HidOverUsbHost::Locate(s_configfsAbsoluteDirectoryName) + "/" + s_gadgetRelativeDirectoryName;
        }

        std::string UnitFile()
        {
            return HidOverUsbHost::Locate(s_serviceAbsoluteDirectoryName) + "/" + s_serviceName;
        }

        std::string FunctionName(const Function& function)
        {
            return "hid.usb" + std::to_string(function.index);
        }

        bool Exists(const std::string& path)
        {
            std::error_code error;
            return std::filesystem::exists(path, error);
        }

        // The name of the first USB device controller in listing order, or nothing when none is
        // listed or the class folder cannot be read (no controller driver is loaded then).
        std::string FindFirstController(const std::string& folder)
        {
            std::error_code error;
            std::filesystem::directory_iterator entries(folder, error);
            if (error || entries == std::filesystem::directory_iterator())
            {
                return {};
            }
            return entries->path().filename().string();
        }

        // A line feed is what configfs takes as "no controller": an empty write stores nothing.
        bool Unbind(const std::string& gadget)
        {
            return !Helpers::IsPresent(gadget + "/UDC") || Helpers::WriteAttribute(gadget, "UDC", "\n");
        }

        // What one Enable made, so that a step that fails takes back everything before it,
        // newest first, and the next Enable starts clean.
        class Creation
        {
        public:
            void AddFolders(const std::vector<std::string>& folders)
            {
                for (const std::string& folder : folders)
                {
                    m_entries.push_back({Kind::Folder, folder});
                }
            }
            void AddLink(const std::string& link) { m_entries.push_back({Kind::Link, link}); }
            void AddFile(const std::string& file) { m_entries.push_back({Kind::File, file}); }
            void AddBinding(const std::string& gadget) { m_entries.push_back({Kind::Binding, gadget}); }

            void Undo()
            {
                for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry)
                {
                    switch (entry->kind)
                    {
                    case Kind::Folder: Helpers::RemoveFolder(entry->path); break;
                    case Kind::Link:
                    case Kind::File: Helpers::RemoveFile(entry->path); break;
                    case Kind::Binding: Unbind(entry->path); break;
                    }
                }
                m_entries.clear();
            }

        private:
            enum class Kind
            {
                Folder,
                Link,
                File,
                Binding
            };
            struct Entry
            {
                Kind kind;
                std::string path;
            };
            std::vector<Entry> m_entries;
        };

        bool MakeFolders(const std::string& base, const std::string& relative, Creation& creation,
                         const char* what)
        {
            std::vector<std::string> created;
            const bool made = Helpers::MakeFolders(base, relative, created);
            creation.AddFolders(created);
            if (!made)
            {
                Helpers::ReportError(std::string("Failed to create ") + what + ": '" + base + "/" + relative + "'.");
            }
            return made;
        }

        bool WriteAttributes(const std::string& gadget,
                             std::initializer_list<std::pair<std::string_view, std::string_view>> attributes)
        {
            for (const auto& [name, value] : attributes)
            {
                if (!Helpers::WriteAttribute(gadget, name, value))
                {
                    return false;
                }
            }
            return true;
        }

        bool LinkIntoConfiguration(const std::string& gadget, const Function& function, Creation& creation)
        {
            const std::string target = gadget + "/functions/" + FunctionName(function);
            const std::string link = gadget + "/" + s_configDirectory + "/" + FunctionName(function);
            const Helpers::FileDescriptor configuration =
                Helpers::OpenInside(gadget, s_configDirectory, O_RDONLY | O_DIRECTORY);
            if (!configuration.IsOpen() ||
                ::symlinkat(target.c_str(), configuration.Get(), FunctionName(function).c_str()) != 0)
            {
                Helpers::ReportError("Failed to link '" + link + "' to '" + target + "': " + std::strerror(errno) +
                                     ".");
                return false;
            }
            creation.AddLink(link);
            return true;
        }

        bool CreateHidDevice(const std::string& gadget, const Function& function, Creation& creation)
        {
            const std::string folder = "functions/" + FunctionName(function);
            const std::string descriptor(reinterpret_cast<const char*>(function.descriptor.data()),
                                         function.descriptor.size());
            return MakeFolders(gadget, folder, creation, "gadget function directory") &&
                   WriteAttributes(gadget, {{folder + "/protocol", std::to_string(function.protocol)},
                                            {folder + "/subclass", std::to_string(function.subclass)},
                                            {folder + "/report_length", std::to_string(function.reportLength)},
                                            {folder + "/report_desc", descriptor}}) &&
                   LinkIntoConfiguration(gadget, function, creation);
        }

        bool BuildGadget(Creation& creation)
        {
            const std::string gadget = Gadget();
            if (!MakeFolders(HidOverUsbHost::Locate(s_configfsAbsoluteDirectoryName), s_gadgetRelativeDirectoryName,
                             creation, "gadget directory") ||
                !WriteAttributes(gadget, {{"idVendor", "0x1d6b"},
                                          {"idProduct", "0x0104"},
                                          {"bcdDevice", "0x0100"},
                                          {"bcdUSB", "0x0200"}}) ||
                !MakeFolders(gadget, s_stringsDirectory, creation, "gadget strings directory") ||
                !WriteAttributes(gadget, {{s_stringsDirectory + "/serialnumber", "00001"},
                                          {s_stringsDirectory + "/manufacturer", "Orvia"},
                                          {s_stringsDirectory + "/product", "Tarrow Composite HID"}}) ||
                !MakeFolders(gadget, s_configDirectory + "/" + s_stringsDirectory, creation,
                             "gadget config directory") ||
                !WriteAttributes(gadget, {{s_configDirectory + "/" + s_stringsDirectory + "/configuration",
                                           "Keyboard + Mouse"},
                                          {s_configDirectory + "/MaxPower", "120"}}))
            {
                return false;
            }
            for (const Function& function : s_functions)
            {
                if (!CreateHidDevice(gadget, function, creation))
                {
                    return false;
                }
            }
            const std::string controller = FindFirstController(HidOverUsbHost::Locate(s_udcAbsoluteDirectoryName));
            if (controller.empty())
            {
                return true;
            }
            if (!Helpers::WriteAttribute(gadget, "UDC", controller))
            {
                return false;
            }
            creation.AddBinding(gadget);
            return true;
        }

        // Both files are written before either replaces what is there, so that a failure
        // leaves a rule or unit that existed before as it was.
        bool InstallRuleAndUnit(const std::string& unit, Creation& creation)
        {
            Helpers::StagedFile files[2];
            if (!files[0].Stage(HidOverUsbHost::Locate(s_udevRuleAbsoluteFileName), s_udevRule) ||
                !files[1].Stage(UnitFile(), unit))
            {
                return false;
            }
            for (Helpers::StagedFile& file : files)
            {
                const bool existed = Helpers::IsPresent(file.GetTarget());
                if (!file.Commit())
                {
                    return false;
                }
                if (!existed)
                {
                    creation.AddFile(file.GetTarget());
                }
            }
            return true;
        }

        // Unbinds the gadget and removes its functions and folders, deepest first. configfs
        // removes the attributes and default groups of a folder with the folder.
        bool RemoveGadget(const std::string& gadget)
        {
            // A gadget folder that is a symbolic link is not the kernel's: nothing inside is touched.
            const Helpers::FileDescriptor folder(::open(gadget.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder.IsOpen())
            {
                Helpers::ReportError("Failed to remove folder '" + gadget + "': " + std::strerror(errno) + ".");
                return false;
            }
            bool result = Unbind(gadget);
            for (const Function& function : s_functions)
            {
                result &= Helpers::RemoveFile(gadget + "/" + s_configDirectory + "/" + FunctionName(function));
                result &= Helpers::RemoveFolder(gadget + "/functions/" + FunctionName(function));
            }
            for (const std::string& folder : {s_configDirectory + "/" + s_stringsDirectory, s_configDirectory,
                                              s_stringsDirectory})
            {
                result &= Helpers::RemoveFolder(gadget + "/" + folder);
            }
            return Helpers::RemoveFolder(gadget) && result;
        }
    }

    bool HidOverUsb::IsEnabledPlatform()
    {
        const std::string gadget = Gadget();
        return Exists(gadget) && Exists(gadget + "/" + s_stringsDirectory) &&
               Exists(gadget + "/" + s_configDirectory + "/" + s_stringsDirectory);
    }

    bool HidOverUsb::EnablePlatform()
    {
        if (IsEnabledPlatform())
        {
            return true;
        }
        // Checked before anything is made: a unit that cannot start would leave a gadget that
        // is gone after the next boot.
        const std::string executable = Helpers::RunningExecutable();
        const std::optional<std::string> unit = Helpers::MakeServiceUnit(executable);
        if (!unit)
        {
            Helpers::ReportError("Cannot start '" + executable + "' from a systemd unit.");
            return false;
        }
        HidOverUsbHost::RunCommand({"modprobe", "libcomposite"});

        Creation creation;
        if (!BuildGadget(creation) || !InstallRuleAndUnit(*unit, creation))
        {
            creation.Undo();
            Helpers::ReportError("Failed to enable HID over USB.");
            return false;
        }
        if (HidOverUsbHost::RunCommand({"udevadm", "control", "--reload-rules"}))
        {
            HidOverUsbHost::RunCommand({"udevadm", "trigger"});
        }
        HidOverUsbHost::RunCommand({"systemctl", "enable", s_serviceName});
        return true;
    }

    bool HidOverUsb::DisablePlatform()
    {
        if (!IsEnabledPlatform())
        {
            return true;
        }
        HidOverUsbHost::RunCommand({"systemctl", "stop", s_serviceName});
        HidOverUsbHost::RunCommand({"systemctl", "disable", s_serviceName});

        const std::string gadget = Gadget();
        bool result = RemoveGadget(gadget);
        result &= Helpers::RemoveFile(HidOverUsbHost::Locate(s_udevRuleAbsoluteFileName));
        result &= Helpers::RemoveFile(UnitFile());
        // Every removal above names what it could not remove; whatever failed, a gadget folder
        // still there is a gadget still there.
        return result && !Helpers::IsPresent(gadget);
    }
}
