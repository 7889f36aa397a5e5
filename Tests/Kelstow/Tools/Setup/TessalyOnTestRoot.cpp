// The setup tool as a test copy: the same application against a folder standing in for the
// system's root (TESSALY_TEST_SYSTEM_ROOT). The commands are appended to the folder's
// "commands" file, one per line, instead of being run; folders are removed the way configfs
// removes them; TESSALY_TEST_REFUSED_WRITE names a path below the root whose writes the
// kernel refuses as busy.

#include "System/Device/Usb/ConfigfsStandIn.hpp"
#include "System/Device/Usb/HidOverUsbHost.hpp"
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
        using Orvia::System::Device::Usb::HidOverUsbHost;
        HidOverUsbHost::SetRoot(root);
        const std::string log = std::string(root) + "/commands";
        HidOverUsbHost::SetCommandRunner([log](const HidOverUsbHost::Command& command) {
            std::ofstream file(log, std::ios::app);
            for (std::size_t index = 0; index < command.size(); ++index)
            {
                file << (index == 0 ? "" : " ") << command[index];
            }
            file << '\n';
            return true;
        });
        HidOverUsbHost::SetFolderRemover(Orvia::Tests::RemoveLikeConfigfs);
        if (const char* refused = std::getenv("TESSALY_TEST_REFUSED_WRITE"); refused != nullptr && *refused != '\0')
        {
            HidOverUsbHost::SetWriteRefusal([path = HidOverUsbHost::Locate(refused)](const std::string& written) {
                return written == path ? EBUSY : 0;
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
