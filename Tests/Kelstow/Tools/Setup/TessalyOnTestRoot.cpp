// The setup tool as a test copy: the same application, linked with the gadget's test host,
// against a folder standing in for the system's root (TESSALY_TEST_SYSTEM_ROOT). The commands
// are appended to the folder's "commands" file, one per line, instead of being run; configfs and
// systemctl are played by their stand-ins; TESSALY_TEST_REFUSED_WRITE names a path below the root whose writes
// the kernel refuses as busy.

#include "System/Device/Usb/ConfigfsStandIn.hpp"
#include "System/Device/Usb/HidOverUsbTestHost.hpp"
#include "System/Device/Usb/SystemctlStandIn.hpp"
#include "Kelstow/Tools/Entry/ProgramEntry.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
    void UseTestSystemRoot()
    {
        const char* root = std::getenv("TESSALY_TEST_SYSTEM_ROOT");
        if (root == nullptr || *root == '\0')
        {
            return;
        }
        using Orvia::Tests::HidOverUsbTestHost;
        HidOverUsbTestHost::SetRoot(root);
        const std::string log = std::string(root) + "/commands";
        const std::string system = HidOverUsbTestHost::Host::Locate("");
        HidOverUsbTestHost::SetCommandRunner([log, system](const HidOverUsbTestHost::Command& command) {
            std::ofstream file(log, std::ios::app);
            for (std::size_t index = 0; index < command.size(); ++index)
            {
                file << (index == 0 ? "" : " ") << command[index];
            }
            file << '\n';
            return command.front() != "systemctl" || Orvia::Tests::RunLikeSystemctl(system, command);
        });
        Orvia::Tests::UseConfigfsStandIn();
        if (const char* refused = std::getenv("TESSALY_TEST_REFUSED_WRITE"); refused != nullptr && *refused != '\0')
        {
            HidOverUsbTestHost::SetWriteRefusal(
                [path = HidOverUsbTestHost::Host::Locate(refused)](const std::string& written, std::string_view bytes) {
                    return written == path ? EBUSY : Orvia::Tests::RefuseLikeConfigfs(written, bytes);
                });
        }
    }
}

int main(int argc, char** argv)
{
    UseTestSystemRoot();
    Display* display = Orvia::Kelstow::Tools::Entry::OpenDefaultDisplay();
    return Orvia::Kelstow::Tools::Entry::RunApplication(argc, argv, display);
}
