#include "System/Device/Usb/HidOverUsbHost.hpp"
#include "Kelstow/Tools/Snipping/ProgramEntry.hpp"
#include "System/Log/Log.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

ORVIA_LOG_CONTEXT(Tessaly);

namespace
{
    // The end-to-end tests run this very program against a folder that stands in for the
    // system's root: the gadget's folders and files lie under it, and the shell commands are
    // appended to its "commands" file, one per line, instead of being run.
    void UseTestSystemRoot()
    {
        const char* root = std::getenv("TESSALY_TEST_SYSTEM_ROOT");
        if (root == nullptr || *root == '\0')
        {
            return;
        }
        using Orvia::System::Device::Usb::HidOverUsbHost;
        HidOverUsbHost::SetRoot(root);
        HidOverUsbHost::SetCommandRunner([log = std::string(root) + "/commands"](const std::string& command)
                                         { std::ofstream(log, std::ios::app) << command << '\n'; });
    }
}

// Without a display the run goes on: only the OpenGL probe needs one.
int main(int argc, char** argv)
{
    UseTestSystemRoot();
    Display* display = Orvia::Kelstow::Tools::Helpers::OpenDefaultDisplay();
    return Orvia::Kelstow::Tools::Helpers::RunApplication(argc, argv, display);
}
