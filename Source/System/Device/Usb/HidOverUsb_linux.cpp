#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Device/Usb/HidOverUsbFiles.hpp"
#include "System/Device/Usb/HidOverUsbHost.hpp"
#include "System/Device/Usb/HidOverUsbMessage.hpp"
#include "System/Device/Usb/HidOverUsbUndoList.hpp"
#include "System/Device/Usb/HidOverUsbUnit.hpp"
#include "System/Device/Usb/HidReportKeyboard.hpp"
#include "System/Device/Usb/HidReportMouse.hpp"
#include "System/Device/Usb/HidReportTouchscreen.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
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
        // Where `systemctl enable` links the unit, after its WantedBy=multi-user.target.
        const std::string s_wantsAbsoluteDirectoryName = "/etc/systemd/system/multi-user.target.wants";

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

        struct Attribute
        {
            std::string name; // relative to the folder of its owner
            std::string value;
        };

        std::string Gadget()
        {
            return HidOverUsbHost::Locate(s_configfsAbsoluteDirectoryName) + "/" + s_gadgetRelativeDirectoryName;
        }

        std::string RuleFile()
        {
            return HidOverUsbHost::Locate(s_udevRuleAbsoluteFileName);
        }

        std::string UnitFile()
        {
            return HidOverUsbHost::Locate(s_serviceAbsoluteDirectoryName) + "/" + s_serviceName;
        }

        std::string WantsLink()
        {
            return HidOverUsbHost::Locate(s_wantsAbsoluteDirectoryName) + "/" + s_serviceName;
        }

        std::string FunctionName(const Function& function)
        {
            return "hid.usb" + std::to_string(function.index);
        }

        std::string FunctionFolder(const Function& function)
        {
            return "functions/" + FunctionName(function);
        }

        const std::vector<Attribute> s_identity = {
            {"idVendor", "0x1d6b"}, {"idProduct", "0x0104"}, {"bcdDevice", "0x0100"}, {"bcdUSB", "0x0200"}};
        const std::vector<Attribute> s_strings = {{s_stringsDirectory + "/serialnumber", "00001"},
                                                  {s_stringsDirectory + "/manufacturer", "Orvia"},
                                                  {s_stringsDirectory + "/product", "Tarrow Composite HID"}};
        const std::vector<Attribute> s_configuration = {
            {s_configDirectory + "/" + s_stringsDirectory + "/configuration", "Keyboard + Mouse"},
            {s_configDirectory + "/MaxPower", "120"}};

        std::vector<Attribute> FunctionAttributes(const Function& function)
        {
            const std::string folder = FunctionFolder(function);
            return {{folder + "/protocol", std::to_string(function.protocol)},
                    {folder + "/subclass", std::to_string(function.subclass)},
                    {folder + "/report_length", std::to_string(function.reportLength)},
                    {folder + "/report_desc", std::string(reinterpret_cast<const char*>(function.descriptor.data()),
                                                          function.descriptor.size())}};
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

        bool IsFolder(const std::string& gadget, std::string_view relative)
        {
            return Helpers::OpenInside(gadget, relative, O_RDONLY | O_DIRECTORY).IsOpen();
        }

        bool HoldsAll(const std::string& gadget, const std::vector<Attribute>& attributes)
        {
            return std::all_of(attributes.begin(), attributes.end(), [&](const Attribute& attribute) {
                return Helpers::HoldsValue(Helpers::ReadAttribute(gadget, attribute.name), attribute.value);
            });
        }

        // The controller the gadget is bound to, empty when it is unbound (configfs shows a line
        // feed; a file system without the attribute counts as unbound), nothing with errno set
        // when the attribute cannot be read.
        std::optional<std::string> ReadBinding(const std::string& gadget)
        {
            std::optional<std::string> binding = Helpers::ReadAttribute(gadget, "UDC");
            if (!binding)
            {
                return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
            }
            if (!binding->empty() && binding->back() == '\n')
            {
                binding->pop_back();
            }
            return binding;
        }

        bool IsBound(const std::string& gadget)
        {
            const std::optional<std::string> binding = ReadBinding(gadget);
            return binding && !binding->empty();
        }

        // Whether the configuration holds the function: a link there that leads to the function's
        // folder (configfs shows the link's target as a relative path).
        bool IsLinked(const std::string& gadget, const Function& function)
        {
            const Helpers::FileDescriptor configuration =
                Helpers::OpenInside(gadget, s_configDirectory, O_RDONLY | O_DIRECTORY);
            const Helpers::FileDescriptor functions = Helpers::OpenInside(gadget, "functions", O_RDONLY | O_DIRECTORY);
            const std::string name = FunctionName(function);
            struct stat link = {};
            struct stat reached = {};
            struct stat folder = {};
            return configuration.IsOpen() && functions.IsOpen() &&
                   ::fstatat(configuration.Get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISLNK(link.st_mode) && ::fstatat(configuration.Get(), name.c_str(), &reached, 0) == 0 &&
                   ::fstatat(functions.Get(), name.c_str(), &folder, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISDIR(folder.st_mode) && reached.st_dev == folder.st_dev && reached.st_ino == folder.st_ino;
        }

        bool IsFunctionComplete(const std::string& gadget, const Function& function)
        {
            return IsFolder(gadget, FunctionFolder(function)) && HoldsAll(gadget, FunctionAttributes(function)) &&
                   IsLinked(gadget, function);
        }

        // Every folder, value and link that Enable makes is there; the binding is not looked at.
        bool IsTreeComplete(const std::string& gadget)
        {
            return IsFolder(gadget, "") && IsFolder(gadget, s_stringsDirectory) &&
                   IsFolder(gadget, s_configDirectory + "/" + s_stringsDirectory) && HoldsAll(gadget, s_identity) &&
                   HoldsAll(gadget, s_strings) && HoldsAll(gadget, s_configuration) &&
                   std::all_of(std::begin(s_functions), std::end(s_functions),
                               [&](const Function& function) { return IsFunctionComplete(gadget, function); });
        }

        // Whether `systemctl enable` ran for the unit: the link it makes, naming the unit. A unit
        // that is not enabled does not run at the next boot, and the gadget is gone then.
        bool IsUnitEnabled()
        {
            std::error_code error;
            const std::filesystem::path target = std::filesystem::read_symlink(WantsLink(), error);
            return !error && target.filename() == s_serviceName;
        }

        void RemoveLeftoverTemporaries()
        {
            Helpers::RemoveLeftoverTemporaries(RuleFile(), s_udevRule, false);
            Helpers::RemoveLeftoverTemporaries(UnitFile(), Helpers::ServiceUnitHeading(), true);
        }

        // A line feed is what configfs takes as "no controller": an empty write stores nothing.
        // It is written only to a gadget that names a controller, since configfs refuses it
        // with ENODEV for an unbound one; that refusal still means unbound. The controller it was
        // bound to is left in `controller`, empty when there was none.
        bool Unbind(const std::string& gadget, std::string& controller)
        {
            const std::optional<std::string> binding = ReadBinding(gadget);
            if (!binding)
            {
                Helpers::ReportError("Failed to read file '" + gadget + "/UDC': " + std::strerror(errno) + ".");
                return false;
            }
            controller = *binding;
            return binding->empty() || Helpers::WriteAttribute(gadget, "UDC", "\n", ENODEV);
        }

        bool MakeFolders(const std::string& base, const std::string& relative, Helpers::UndoList& undo,
                         const char* what)
        {
            std::vector<std::string> created;
            const bool made = Helpers::MakeFolders(base, relative, created);
            undo.AddFolders(created);
            if (!made)
            {
                Helpers::ReportError(std::string("Failed to create ") + what + ": '" + base + "/" + relative + "'.");
            }
            return made;
        }

        // Writes the attributes that do not hold their value yet.
        bool WriteDiffering(const std::string& gadget, const std::vector<Attribute>& attributes)
        {
            for (const Attribute& attribute : attributes)
            {
                if (!Helpers::HoldsValue(Helpers::ReadAttribute(gadget, attribute.name), attribute.value) &&
                    !Helpers::WriteAttribute(gadget, attribute.name, attribute.value))
                {
                    return false;
                }
            }
            return true;
        }

        std::string FunctionTarget(const std::string& gadget, const Function& function)
        {
            // Absolute: configfs resolves a link's target from the folder of the process, not
            // from the link's own.
            return gadget + "/" + FunctionFolder(function);
        }

        bool LinkIntoConfiguration(const std::string& gadget, const Function& function, Helpers::UndoList& undo)
        {
            if (!Helpers::MakeLink(gadget, s_configDirectory, FunctionName(function), FunctionTarget(gadget, function)))
            {
                return false;
            }
            undo.AddLink(gadget + "/" + s_configDirectory + "/" + FunctionName(function));
            return true;
        }

        bool FinishHidDevice(const std::string& gadget, const Function& function, Helpers::UndoList& undo)
        {
            const std::vector<Attribute> attributes = FunctionAttributes(function);
            if (!MakeFolders(gadget, FunctionFolder(function), undo, "gadget function directory"))
            {
                return false;
            }
            if (!HoldsAll(gadget, attributes))
            {
                // configfs refuses new values of a function that a configuration holds.
                if (IsLinked(gadget, function))
                {
                    if (!Helpers::RemoveLink(gadget + "/" + s_configDirectory + "/" + FunctionName(function)))
                    {
                        return false;
                    }
                    undo.AddRemovedLink(gadget, s_configDirectory, FunctionName(function),
                                        FunctionTarget(gadget, function));
                }
                if (!WriteDiffering(gadget, attributes))
                {
                    return false;
                }
            }
            return IsLinked(gadget, function) || LinkIntoConfiguration(gadget, function, undo);
        }

        // Makes what is missing of the gadget tree and writes what differs, in the order of a
        // first build, so that whatever stopped an earlier run, this one completes its work.
        bool FinishGadget(const std::string& gadget, Helpers::UndoList& undo)
        {
            if (!MakeFolders(HidOverUsbHost::Locate(s_configfsAbsoluteDirectoryName), s_gadgetRelativeDirectoryName,
                             undo, "gadget directory"))
            {
                return false;
            }
            const bool bound = IsBound(gadget);
            if (bound && IsTreeComplete(gadget))
            {
                // The host keeps its device.
                return true;
            }
            // Changing the functions of a bound gadget would cut the host off half-way; should
            // the repair fail, the gadget is bound again to the controller it had.
            if (bound)
            {
                std::string controller;
                if (!Unbind(gadget, controller))
                {
                    return false;
                }
                undo.AddUnbinding(gadget, controller);
            }
            if (!WriteDiffering(gadget, s_identity) ||
                !MakeFolders(gadget, s_stringsDirectory, undo, "gadget strings directory") ||
                !WriteDiffering(gadget, s_strings) ||
                !MakeFolders(gadget, s_configDirectory + "/" + s_stringsDirectory, undo,
                             "gadget config directory") ||
                !WriteDiffering(gadget, s_configuration))
            {
                return false;
            }
            for (const Function& function : s_functions)
            {
                if (!FinishHidDevice(gadget, function, undo))
                {
                    return false;
                }
            }
            return true;
        }

        // The rule and the unit that differ from what they should be. Both files are written
        // before either replaces what is there, so that a failure leaves a rule or unit that
        // existed before as it was. One that already is what it should be is not written: on a
        // read-only /etc that write would fail although nothing needs to change.
        bool InstallRuleAndUnit(const std::string& unit, Helpers::UndoList& undo)
        {
            std::vector<Helpers::StagedFile> files;
            files.reserve(2);
            for (const auto& [target, content] : {std::pair(RuleFile(), std::string_view(s_udevRule)),
                                                  std::pair(UnitFile(), std::string_view(unit))})
            {
                if (!Helpers::IsInstalled(target, content) && !files.emplace_back().Stage(target, content))
                {
                    return false;
                }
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
                    undo.AddFile(file.GetTarget());
                }
            }
            return true;
        }

        // Only a unit that is there can be enabled; udev reads whichever rules are there.
        void RunCommands(Helpers::UndoList& undo)
        {
            if (HidOverUsbHost::RunCommand({"udevadm", "control", "--reload-rules"}))
            {
                HidOverUsbHost::RunCommand({"udevadm", "trigger"});
            }
            if (!Helpers::IsPresent(UnitFile()))
            {
                return;
            }
            const bool enabled = IsUnitEnabled();
            if (HidOverUsbHost::RunCommand({"systemctl", "enable", s_serviceName}) && !enabled)
            {
                undo.AddCommand({"systemctl", "disable", s_serviceName});
            }
        }

        // The last step: a bound gadget is a finished one.
        bool Bind(const std::string& gadget)
        {
            const std::string controller = FindFirstController(HidOverUsbHost::Locate(s_udcAbsoluteDirectoryName));
            return controller.empty() || IsBound(gadget) || Helpers::WriteAttribute(gadget, "UDC", controller);
        }

        // Unbinds the gadget and removes its functions and folders, deepest first, whichever of
        // them are there. configfs removes the attributes and default groups of a folder with
        // the folder.
        bool RemoveGadget(const std::string& gadget)
        {
            // A gadget folder that is a symbolic link is not the kernel's: nothing inside is touched.
            const Helpers::FileDescriptor folder(::open(gadget.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder.IsOpen())
            {
                if (errno == ENOENT)
                {
                    return true;
                }
                Helpers::ReportError("Failed to remove folder '" + gadget + "': " + std::strerror(errno) + ".");
                return false;
            }
            std::string controller;
            bool result = Unbind(gadget, controller);
            for (const Function& function : s_functions)
            {
                result &= Helpers::RemoveLink(gadget + "/" + s_configDirectory + "/" + FunctionName(function));
                result &= Helpers::RemoveFolder(gadget + "/" + FunctionFolder(function));
            }
            for (const std::string& inner : {s_configDirectory + "/" + s_stringsDirectory, s_configDirectory,
                                             s_stringsDirectory})
            {
                result &= Helpers::RemoveFolder(gadget + "/" + inner);
            }
            return Helpers::RemoveFolder(gadget) && result;
        }
    }

    bool HidOverUsb::IsEnabledPlatform()
    {
        const std::string gadget = Gadget();
        const std::optional<std::string> unit = Helpers::MakeServiceUnit(Helpers::RunningExecutable());
        return unit && IsTreeComplete(gadget) && Helpers::IsInstalled(RuleFile(), s_udevRule) &&
               Helpers::IsInstalled(UnitFile(), *unit) && IsUnitEnabled() &&
               (IsBound(gadget) || FindFirstController(HidOverUsbHost::Locate(s_udcAbsoluteDirectoryName)).empty());
    }

    bool HidOverUsb::NeedsDisablePlatform()
    {
        return Helpers::IsPresent(Gadget()) || Helpers::IsPresent(RuleFile()) || Helpers::IsPresent(UnitFile());
    }

    bool HidOverUsb::EnablePlatform()
    {
        // Checked before anything is made: a unit that cannot start would leave a gadget that
        // is gone after the next boot.
        const std::string executable = Helpers::RunningExecutable();
        const std::optional<std::string> unit = Helpers::MakeServiceUnit(executable);
        if (!unit)
        {
            Helpers::ReportError("Cannot start '" + executable + "' from a systemd unit.");
            return false;
        }
        RemoveLeftoverTemporaries();
        HidOverUsbHost::RunCommand({"modprobe", "libcomposite"});

        // The files come before the gadget is touched, so that a bound gadget is changed only
        // once they are in place. A rule or unit that cannot be written takes nothing down:
        // the host still gets its device, and the next Enable writes them.
        Helpers::UndoList undo;
        const bool installed = InstallRuleAndUnit(*unit, undo);
        const std::string gadget = Gadget();
        bool built = FinishGadget(gadget, undo);
        if (built)
        {
            RunCommands(undo);
            built = Bind(gadget);
        }
        if (!built)
        {
            undo.Undo();
        }
        // The answer is the state the run ends in, not what systemctl answered: a missing or
        // broken systemctl, or a read-only /etc that refuses the link, leaves the unit
        // disabled. The gadget stays bound all the same (the host keeps its device), and the
        // next Enable tries again.
        const bool enabled = built && IsUnitEnabled();
        if (built && !enabled)
        {
            Helpers::ReportError("The unit '" + s_serviceName +
                                 "' is not enabled: the gadget will not come back after a reboot.");
        }
        if (!enabled || !installed)
        {
            Helpers::ReportError("Failed to enable HID over USB.");
        }
        return enabled && installed;
    }

    bool HidOverUsb::DisablePlatform()
    {
        RemoveLeftoverTemporaries();
        // Only a unit that is there can be running or enabled.
        if (Helpers::IsPresent(UnitFile()))
        {
            HidOverUsbHost::RunCommand({"systemctl", "stop", s_serviceName});
            HidOverUsbHost::RunCommand({"systemctl", "disable", s_serviceName});
        }
        const std::string gadget = Gadget();
        bool result = RemoveGadget(gadget);
        result &= Helpers::RemoveFile(RuleFile());
        result &= Helpers::RemoveFile(UnitFile());
        // Every removal above names what it could not remove; whatever failed, a part still
        // there is a gadget still there.
        return result && !Helpers::IsPresent(gadget) && !Helpers::IsPresent(RuleFile()) &&
               !Helpers::IsPresent(UnitFile());
    }
}
