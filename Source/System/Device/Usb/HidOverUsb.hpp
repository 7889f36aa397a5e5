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
        // Whether an Enable finished: the whole gadget tree holds its values, the rule and the
        // unit hold what Enable writes, the unit is enabled, and the gadget is bound to a USB
        // device controller when one is listed (binding is Enable's last step). A gadget that
        // an interrupted run left is not enabled.
        static bool IsEnabled();
        // Whether Disable has anything to do: the gadget folder, the rule or the unit is there.
        static bool NeedsDisable();
        // Installs the rule and the unit where they differ, then finishes the gadget in place:
        // makes what is missing, writes what differs, runs the commands, and binds the gadget
        // to the first USB device controller last. A complete, bound gadget keeps its binding.
        // True when every step succeeded and the unit is enabled at the end (its link names it,
        // whatever systemctl answered), so that the gadget comes back after a reboot. A rule or
        // unit that cannot be written, or a unit left disabled, makes it false without taking
        // the gadget down; a step of the gadget that fails ends it, and the gadget is put back
        // as this run found it (what it made goes, what it unbound or unlinked comes back).
        static bool Enable();
        // Unbinds and removes the gadget, complete or not, the rule and the unit. True when
        // none of them is left.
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
        static bool NeedsDisablePlatform();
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
