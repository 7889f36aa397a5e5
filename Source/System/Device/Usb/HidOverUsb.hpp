#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Orvia::System::Device::Usb
{
    // The machine as a composite USB HID device (keyboard, absolute mouse, touchscreen) built in
    // the kernel's gadget configuration file system, with the udev rule that opens its device
    // nodes to every user and the systemd unit that rebuilds it at boot. The static functions
    // manage the gadget and keep no state in memory; an object writes reports to the device
    // nodes of an existing gadget.
    class HidOverUsb
    {
    public:
        // Whether the gadget's folders exist.
        static bool IsEnabled();
        // Builds the gadget, binds it to the first USB device controller and installs the rule
        // and the unit. True when every step succeeded or the gadget existed already. The first
        // step that fails ends it, and what it made so far is removed again.
        static bool Enable();
        // Unbinds and removes the gadget, the rule and the unit. True when everything is gone
        // or there was no gadget.
        static bool Disable();

        HidOverUsb() = default;

        // Opens the device nodes of the three functions; false when the gadget is not enabled
        // or a node cannot be opened.
        bool Initialize();
        bool IsInitialized() const { return m_initialized; }
        // Writes one report, `size` bytes without the ID, behind the byte `reportId` to the node
        // of its function: ID 2 to the mouse, 3 to the touchscreen, any other to the keyboard.
        void SendReport(std::uint8_t reportId, const std::uint8_t* report, std::uint64_t size);
        // Closes the device nodes.
        void Destroy();

    private:
        using StreamList = std::vector<std::unique_ptr<std::ofstream>>;

        static bool IsEnabledPlatform();
        static bool EnablePlatform();
        static bool DisablePlatform();

        bool InitializePlatform();
        void SendReportPlatform(std::uint8_t reportId, const std::uint8_t* report, std::uint64_t size);
        void DestroyPlatform();

        bool m_initialized = false;
        // One stream per function, in function order, while initialised.
        std::unique_ptr<StreamList> m_streams;
    };
}
