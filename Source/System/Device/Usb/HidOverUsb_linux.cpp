#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Device/Usb/HidOverUsbHost.hpp"
#include "System/Device/Usb/HidOverUsbUnit.hpp"
#include "System/Device/Usb/HidReportKeyboard.hpp"
#include "System/Device/Usb/HidReportMouse.hpp"
#include "System/Device/Usb/HidReportTouchscreen.hpp"
#include "System/FileSystem/Shortcut.hpp"
#include "System/FileSystem/Path.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"

#include <filesystem>
#include <fstream>
#include <string>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Usb
{
    namespace
    {
        const std::string s_gadgetAbsoluteDirectoryName = "/sys/kernel/config/usb_gadget/orviagadget";
        const std::string s_udcAbsoluteDirectoryName = "/sys/class/udc";
        const std::string s_serviceAbsoluteDirectoryName = "/etc/systemd/system";
        const std::string s_udevRuleAbsoluteFileName = "/etc/udev/rules.d/99-hidg.rules";
        const std::string s_serviceFileName = "/orvia-hid-gadget.service";

        // One rule line and an empty line: every user may open the gadget's device nodes.
        const std::string s_udevRule = "KERNEL==\"hidg*\", MODE=\"0666\"\n\n";

        const std::string s_stringsDirectory = "/strings/0x409";
        const std::string s_configDirectory = "/configs/c.1";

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

        bool WriteFile(const std::string& path, const char* data, std::uint64_t size)
        {
            std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
            if (!file.is_open())
            {
                ORVIA_LOG(System, Error, "Failed to open file '", path, "'.");
                return false;
            }
            file.write(data, static_cast<std::streamsize>(size));
            // A value the kernel refuses shows up as a failed write when the buffer reaches
            // the attribute, at the latest when the file is closed.
            file.close();
            if (file.fail())
            {
                ORVIA_LOG(System, Error, "Failed to write content to file '", path, "'.");
                return false;
            }
            return true;
        }
    }

    bool HidOverUsb::IsEnabledPlatform()
    {
        const std::string gadget = HidOverUsbHost::Locate(s_gadgetAbsoluteDirectoryName);
        return Exists(gadget) && Exists(gadget + s_stringsDirectory) &&
               Exists(gadget + s_configDirectory + s_stringsDirectory);
    }

    bool HidOverUsb::EnablePlatform()
    {
        if (IsEnabledPlatform())
        {
            return true;
        }
        bool result = true;
        HidOverUsbHost::RunCommand("modprobe libcomposite");

        const std::string gadget = HidOverUsbHost::Locate(s_gadgetAbsoluteDirectoryName);
        if (!FileSystem::Path::TryCreateIfNotExisting(gadget))
        {
            ORVIA_LOG(System, Error, "Failed to create gadget directory: '", gadget, "'.");
            return false;
        }
        result &= Helpers::Write(gadget + "/idVendor", "0x1d6b");
        result &= Helpers::Write(gadget + "/idProduct", "0x0104");
        result &= Helpers::Write(gadget + "/bcdDevice", "0x0100");
        result &= Helpers::Write(gadget + "/bcdUSB", "0x0200");

        const std::string strings = gadget + s_stringsDirectory;
        if (!FileSystem::Path::TryCreateIfNotExisting(strings))
        {
            ORVIA_LOG(System, Error, "Failed to create gadget strings directory: '", strings, "'.");
            return false;
        }
        result &= Helpers::Write(strings + "/serialnumber", "00001");
        result &= Helpers::Write(strings + "/manufacturer", "Orvia");
        result &= Helpers::Write(strings + "/product", "Tarrow Composite HID");

        const std::string configStrings = gadget + s_configDirectory + s_stringsDirectory;
        if (!FileSystem::Path::TryCreateIfNotExisting(configStrings))
        {
            ORVIA_LOG(System, Error, "Failed to create gadget config directory: '", configStrings, "'.");
            return false;
        }
        result &= Helpers::Write(configStrings + "/configuration", "Keyboard + Mouse");
        result &= Helpers::Write(gadget + s_configDirectory + "/MaxPower", "120");

        result &= Helpers::CreateHidDevice(1, 1, 1, 8, Keyboard::HIDKeyboard::s_reportMap,
                                           sizeof(Keyboard::HIDKeyboard::s_reportMap));
        result &= Helpers::CreateHidDevice(2, 0, 0, 7, Mouse::HIDMouse::s_reportMap,
                                           sizeof(Mouse::HIDMouse::s_reportMap));
        result &= Helpers::CreateHidDevice(3, 0, 0, 9, Display::HidTouchscreen::s_reportMap,
                                           sizeof(Display::HidTouchscreen::s_reportMap));

        const std::string controller = FindFirstController(HidOverUsbHost::Locate(s_udcAbsoluteDirectoryName));
        if (!controller.empty())
        {
            result &= Helpers::Write(gadget + "/UDC", controller);
        }

        result &= Helpers::Write(HidOverUsbHost::Locate(s_udevRuleAbsoluteFileName), s_udevRule);
        HidOverUsbHost::RunCommand("udevadm control --reload-rules && udevadm trigger");

        const std::string unit = Helpers::MakeServiceUnit(
            Runtime::GetApplicationDirectory());
        result &= Helpers::Write(HidOverUsbHost::Locate(s_serviceAbsoluteDirectoryName) + s_serviceFileName, unit);
        HidOverUsbHost::RunCommand("systemctl enable orvia-hid-gadget.service");

        if (!result)
        {
            ORVIA_LOG(System, Error, "Failed to enable HID over USB.");
        }
        return result;
    }

    bool HidOverUsb::DisablePlatform()
    {
        if (!IsEnabledPlatform())
        {
            return true;
        }
        HidOverUsbHost::RunCommand("systemctl stop orvia-hid-gadget.service");
        HidOverUsbHost::RunCommand("systemctl disable orvia-hid-gadget.service");

        const std::string gadget = HidOverUsbHost::Locate(s_gadgetAbsoluteDirectoryName);
        // An empty UDC unbinds the gadget from its controller.
        if (std::ofstream controller(gadget + "/UDC", std::ios::out | std::ios::trunc); controller.is_open())
        {
            controller << "";
        }

        Helpers::RemoveHidDevice(1);
        Helpers::RemoveHidDevice(2);
        Helpers::RemoveHidDevice(3);

        try
        {
            std::filesystem::remove(HidOverUsbHost::Locate(s_udevRuleAbsoluteFileName));
            std::filesystem::remove(HidOverUsbHost::Locate(s_serviceAbsoluteDirectoryName) + s_serviceFileName);
            // configfs folders go with rmdir only, deepest first.
            const std::string config = gadget + s_configDirectory;
            for (const std::string& folder : {config + s_stringsDirectory, config, gadget + s_stringsDirectory, gadget})
            {
                HidOverUsbHost::RunCommand("rmdir " + HidOverUsbHost::QuoteShellWord(folder));
            }
        }
        catch (const std::exception&)
        {
            ORVIA_LOG(System, Warning, "Failed to remove directories.");
            return false;
        }
        return true;
    }

    namespace Helpers
    {
        bool CreateHidDevice(std::uint8_t index, std::uint8_t protocol, std::uint8_t subclass,
                             std::uint8_t reportLength, const std::uint8_t* descriptor, std::uint64_t size)
        {
            const std::string gadget = HidOverUsbHost::Locate(s_gadgetAbsoluteDirectoryName);
            const std::string name = "/hid.usb" + std::to_string(index);
            const std::string function = gadget + "/functions" + name;
            if (!FileSystem::Path::TryCreateIfNotExisting(function))
            {
                return false;
            }
            bool result = Write(function + "/protocol", std::to_string(protocol));
            result &= Write(function + "/subclass", std::to_string(subclass));
            result &= Write(function + "/report_length", std::to_string(reportLength));
            result &= Write(function + "/report_desc", descriptor, size);
            result &= FileSystem::Shortcut::Create(FileSystem::Path(function),
                                                   FileSystem::Path(gadget + s_configDirectory + name), "");
            return result;
        }

        bool RemoveHidDevice(std::uint8_t index)
        {
            const std::string gadget = HidOverUsbHost::Locate(s_gadgetAbsoluteDirectoryName);
            const std::string name = "/hid.usb" + std::to_string(index);
            bool result = false;
            try
            {
                result = FileSystem::Shortcut::Delete(FileSystem::Path(gadget + s_configDirectory + name));
            }
            catch (const std::filesystem::filesystem_error&)
            {
                // A link that cannot be examined or removed counts as not removed; the function
                // folder is still tried.
                result = false;
            }
            const std::string function = gadget + "/functions" + name;
            try
            {
                HidOverUsbHost::RunCommand("rmdir " + HidOverUsbHost::QuoteShellWord(function));
            }
            catch (const std::exception&)
            {
                ORVIA_LOG(System, Warning, "Failed to remove function: '", function, "'.");
                return false;
            }
            return result;
        }

        bool Write(const std::string& path, const std::uint8_t* data, std::uint64_t size)
        {
            return WriteFile(path, reinterpret_cast<const char*>(data), size);
        }

        bool Write(const std::string& path, const std::string& text)
        {
            return WriteFile(path, text.data(), text.size());
        }
    }
}
