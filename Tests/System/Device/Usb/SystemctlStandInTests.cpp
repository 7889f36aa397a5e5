#include "System/Device/Usb/SystemctlStandIn.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        namespace fs = std::filesystem;

        const std::string s_unit = "[Unit]\nDescription=Setup Orvia HID Gadget\n\n[Service]\nType=oneshot\n"
                                   "ExecStart=/usr/local/bin/Tessaly -ehu\n\n[Install]\nWantedBy=multi-user.target\n";

        // Every entry below `folder` with the target of each link, sorted.
        std::vector<std::string> Tree(const std::string& folder)
        {
            std::vector<std::string> entries;
            for (const auto& entry : fs::recursive_directory_iterator(folder))
            {
                std::string name = entry.path().lexically_relative(folder).string();
                if (entry.is_symlink())
                {
                    name += " -> " + fs::read_symlink(entry.path()).string();
                }
                entries.push_back(name);
            }
            std::sort(entries.begin(), entries.end());
            return entries;
        }

        // The stand-in does to a system's unit folders what systemctl itself does to them
        // offline (`systemctl --root`), step by step: the same links, folders and exit statuses.
        TEST(SystemctlStandInTest, EnablesAndDisablesAsSystemctlDoes)
        {
            if (RunChild({"systemctl", "--version"}).exitCode != 0)
            {
                GTEST_SKIP() << "no systemctl to compare with";
            }
            const TempFolder real;
            const TempFolder standIn;
            const std::vector<std::vector<std::string>> steps = {
                {"enable", "orvia-hid-gadget.service"},  {"enable", "orvia-hid-gadget.service"},
                {"disable", "orvia-hid-gadget.service"}, {"disable", "orvia-hid-gadget.service"},
                {"enable", "missing.service"},           {"enable", "orvia-hid-gadget.service"}};
            for (const TempFolder* root : {&real, &standIn})
            {
                fs::create_directories(root->GetPath() + "/etc/systemd/system");
                WriteFile(root->GetPath() + "/etc/systemd/system/orvia-hid-gadget.service", s_unit);
            }
            for (const std::vector<std::string>& step : steps)
            {
                SCOPED_TRACE(step[0] + " " + step[1]);
                const ChildResult result = RunChild({"systemctl", "--root=" + real.GetPath(), step[0], step[1]});
                EXPECT_EQ(RunLikeSystemctl(standIn.GetPath(), {"systemctl", step[0], step[1]}), result.exitCode == 0)
                    << result.err;
                EXPECT_EQ(Tree(standIn.GetPath()), Tree(real.GetPath()));
            }
        }
    }
}
