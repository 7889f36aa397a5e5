#include "System/Device/Usb/SystemctlStandIn.hpp"

#include "Support/ChildProcess.hpp"
#include "Support/ReadOnlyFolder.hpp"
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

        // Both roots get this unit under two names, and its only WantedBy= target puts each link
        // in multi-user.target.wants.
        const std::string s_unit = "[Unit]\nDescription=Setup Orvia HID Gadget\n\n[Service]\nType=oneshot\n"
                                   "ExecStart=/usr/local/bin/Tessaly -ehu\n\n[Install]\nWantedBy=multi-user.target\n";

        // Every entry below `folder` with the target of each link, sorted.
        std::vector<std::string> Tree(const std::string& folder)
        {
            std::vector<std::string> entries;
            for (const auto& entry : fs::recursive_directory_iterator(folder))
            {
                // Entries are named relative to folder, so trees under two different temporary
                // roots can compare equal.
                std::string name = entry.path().lexically_relative(folder).string();
                if (entry.is_symlink())
                {
                    name += " -> " + fs::read_symlink(entry.path()).string();
                }
                entries.push_back(name);
            }
            // Sorting removes any dependence on directory iteration order.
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
            // "link-other" plants, in place of the unit's link, one naming another unit.
            const std::vector<std::vector<std::string>> steps = {
                {"enable", "orvia-hid-gadget.service"},  {"enable", "orvia-hid-gadget.service"},
                {"disable", "orvia-hid-gadget.service"}, {"disable", "orvia-hid-gadget.service"},
                {"enable", "missing.service"},           {"enable", "orvia-hid-gadget.service"},
                {"link-other", "orvia-hid-gadget.service"}, {"enable", "orvia-hid-gadget.service"}};
            for (const TempFolder* root : {&real, &standIn})
            {
                fs::create_directories(root->GetPath() + "/etc/systemd/system");
                WriteFile(root->GetPath() + "/etc/systemd/system/orvia-hid-gadget.service", s_unit);
                WriteFile(root->GetPath() + "/etc/systemd/system/other.service", s_unit);
            }
            // Enabling twice and disabling twice check that repeats succeed and change nothing
            // more. "missing.service" has no unit file, so both must fail. The last two steps
            // check that a link naming other.service is replaced.
            for (const std::vector<std::string>& step : steps)
            {
                SCOPED_TRACE(step[0] + " " + step[1]);
                if (step[0] == "link-other")
                {
                    for (const TempFolder* root : {&real, &standIn})
                    {
                        const std::string link =
                            root->GetPath() + "/etc/systemd/system/multi-user.target.wants/" + step[1];
                        fs::remove(link);
                        // The .wants folder exists here from the preceding enable, so only the
                        // link itself is swapped.
                        fs::create_symlink("/etc/systemd/system/other.service", link);
                    }
                    continue;
                }
                const ChildResult result = RunChild({"systemctl", "--root=" + real.GetPath(), step[0], step[1]});
                EXPECT_EQ(RunLikeSystemctl(standIn.GetPath(), {"systemctl", step[0], step[1]}), result.exitCode == 0)
                    << result.err;
                EXPECT_EQ(Tree(standIn.GetPath()), Tree(real.GetPath()));
            }
        }

        // A device that boots from a read-only root: where /etc is read-only, systemctl fails
        // where it has to make or replace the link ("Read-only file system", exit status 1) and
        // succeeds where the link already names the unit. The stand-in answers alike, and
        // neither changes anything.
        TEST(SystemctlStandInTest, FailsAsSystemctlDoesWhereAReadOnlyEtcRefusesTheLink)
        {
            if (RunChild({"systemctl", "--version"}).exitCode != 0)
            {
                GTEST_SKIP() << "no systemctl to compare with";
            }
            struct Case
            {
                const char* what;
                // What the link names before, empty without one.
                std::string link;
                int exitCode;
            };
            const std::vector<Case> cases = {
                {"the link naming the unit", "/etc/systemd/system/orvia-hid-gadget.service", 0},
                {"no link", "", 1},
                {"the link naming another unit", "/etc/systemd/system/other.service", 1},
            };
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.what);
                const TempFolder real;
                const TempFolder standIn;
                for (const TempFolder* root : {&real, &standIn})
                {
                    const std::string units = root->GetPath() + "/etc/systemd/system";
                    // The .wants folder is made beforehand, so on the read-only /etc only the link
                    // itself is left to create.
                    fs::create_directories(units + "/multi-user.target.wants");
                    WriteFile(units + "/orvia-hid-gadget.service", s_unit);
                    WriteFile(units + "/other.service", s_unit);
                    if (!entry.link.empty())
                    {
                        fs::create_symlink(entry.link, units + "/multi-user.target.wants/orvia-hid-gadget.service");
                    }
                }
                // Both roots were prepared alike, so this one listing serves as the expected tree
                // for each.
                const std::vector<std::string> before = Tree(real.GetPath());
                const int standInStatus = RunWithReadOnly(standIn.GetPath() + "/etc", [&] {
                    return RunLikeSystemctl(standIn.GetPath(), {"systemctl", "enable", "orvia-hid-gadget.service"});
                });
                // s_noMountNamespace marks that no read-only /etc could be set up, so the case is
                // skipped rather than judged.
                if (standInStatus == s_noMountNamespace)
                {
                    GTEST_SKIP() << "no mount namespace of its own for a read-only /etc";
                }
                const std::string etc = real.GetPath() + "/etc";
                // unshare -m gives the shell its own mount namespace, and making / rprivate keeps
                // the following mounts from propagating out of it. The bind onto itself, then the
                // read-only remount, makes just this /etc read-only before exec runs systemctl.
                // "sh" fills $0, so etc and the root become $1 and $2.
                const ChildResult result = RunChild(
                    {"unshare", "-m", "sh", "-c",
                     "mount --make-rprivate / && mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                     "exec systemctl --root=\"$2\" enable orvia-hid-gadget.service",
                     "sh", etc, real.GetPath()});
                EXPECT_EQ(result.exitCode, entry.exitCode) << result.err;
                if (entry.exitCode != 0)
                {
                    // A failure must come from the read-only mount, not from some other error.
                    EXPECT_NE(result.err.find("Read-only file system"), std::string::npos) << result.err;
                }
                EXPECT_EQ(standInStatus, entry.exitCode);
                // Neither the refused nor the kept case may leave any entry changed.
                EXPECT_EQ(Tree(real.GetPath()), before);
                EXPECT_EQ(Tree(standIn.GetPath()), before);
            }
        }
    }
}
