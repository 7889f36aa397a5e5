#include "Kelstow/Tools/ProgramRunner.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        namespace fs = std::filesystem;

        // The installed program, not its test copy.
        const std::string s_tessaly = ORVIA_BIN_DIR "/Tessaly";

        // A private mount namespace standing in for a device: tmpfs over /sys/kernel and
        // /sys/class with the configfs and controller folders made inside, a copy of /etc over
        // /etc, and recording stand-ins for modprobe, udevadm and systemctl over /usr/sbin.
        // Each step's standard output, standard error and exit status land in $T/out.
        const char* const s_script = R"(set -e
mount --make-rprivate /
mount -t tmpfs none /sys/kernel
mkdir -p /sys/kernel/config/usb_gadget
mount -t tmpfs none /sys/class
mkdir -p /sys/class/udc/dummy_udc.0
cp -a /etc/. "$T/etc/"
mount --bind "$T/etc" /etc
mkdir -p /etc/udev/rules.d /etc/systemd/system
mount --bind "$T/sbin" /usr/sbin
set +e
step() { name=$1; shift; "$@" > "$T/out/$name.out" 2> "$T/out/$name.err"; echo $? > "$T/out/$name.rc"; }
G=/sys/kernel/config/usb_gadget/orviagadget
UNIT=/etc/systemd/system/orvia-hid-gadget.service
RULE=/etc/udev/rules.d/99-hidg.rules
ln -s "$T/victim" "$UNIT"
umask 000
step enable "$PROGRAM" -ehu
umask 022
stat -c '%a %F' "$RULE" > "$T/out/rule.mode"
stat -c '%a %F' "$UNIT" > "$T/out/unit.mode"
cp "$UNIT" "$T/out/unit"
ls -A /etc/systemd/system /etc/udev/rules.d | grep -e hid > "$T/out/etc"
for f in 1 2 3; do cat $G/functions/hid.usb$f/report_length; echo; done > "$T/out/report_length"
cat $G/UDC > "$T/out/udc.enabled"
step enable-again "$PROGRAM" -ehu
step check "$PROGRAM" -chu
step disable-user setpriv --reuid=65534 --regid=65534 --clear-groups "$PROGRAM" -dhu
step disable "$PROGRAM" -dhu
cat $G/UDC > "$T/out/udc.disabled"
ls -A /etc/systemd/system /etc/udev/rules.d | grep -e hid > "$T/out/etc.disabled"
exit 0
)";

        // Records its name and arguments in $T/commands and writes a line to standard output.
        std::string StandIn(const std::string& folder)
        {
            return "#!/bin/sh\n"
                   "{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; do printf ' %s' \"$a\"; done; echo; } >> '" +
                   folder + "/commands'\n"
                            "echo stand-in output\n";
        }

        class TessalyNamespaceTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                if (geteuid() != 0)
                {
                    GTEST_SKIP() << "mounting in a private namespace needs root";
                }
                const ChildResult probe = RunChild({"unshare", "-m", "true"});
                if (probe.exitCode != 0)
                {
                    GTEST_SKIP() << "unshare -m is refused here: " << probe.err;
                }
                // Readable and runnable by the ordinary user that one step runs as.
                fs::permissions(m_folder.GetPath(), fs::perms::owner_all | fs::perms::group_read |
                                                        fs::perms::group_exec | fs::perms::others_read |
                                                        fs::perms::others_exec);
                for (const char* folder : {"/etc", "/sbin", "/out", "/bin", "/fake"})
                {
                    fs::create_directories(m_folder.GetPath() + folder);
                }
                for (const char* program : {"modprobe", "udevadm", "systemctl"})
                {
                    const std::string path = m_folder.GetPath() + "/sbin/" + program;
                    WriteFile(path, StandIn(m_folder.GetPath()));
                    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
                }
                WriteFile(m_folder.GetPath() + "/victim", "root's own file\n");
                // Installed under a name of its own, with a blank that the unit must quote.
                fs::copy_file(s_tessaly, m_program);
            }

            std::string Out(const std::string& name) const { return ReadFile(m_folder.GetPath() + "/out/" + name); }

            TempFolder m_folder;
            std::string m_program = m_folder.GetPath() + "/bin/orvia setup";
        };

        TEST_F(TessalyNamespaceTest, TheInstalledProgramOnADeviceStandIn)
        {
            ChildOptions options;
            options.environment["T"] = m_folder.GetPath();
            options.environment["PROGRAM"] = m_program;
            options.environment["DISPLAY"] = std::nullopt;
            options.environment["HOME"] = m_folder.GetPath();
            // The installed program reads no test variable.
            options.environment["TESSALY_TEST_SYSTEM_ROOT"] = m_folder.GetPath() + "/fake";
            const ChildResult run = RunChild({"unshare", "-m", "sh", "-c", s_script}, options);
            ASSERT_EQ(run.exitCode, 0) << run.err;

            // Enable under umask 000: files of mode 0644, the planted link replaced, not followed.
            EXPECT_EQ(Out("enable.out"), ResultDocument("Success", 0, "\"previous\": false"));
            EXPECT_EQ(Out("enable.rc"), "0\n");
            EXPECT_EQ(Out("enable.err"), "stand-in output\nstand-in output\nstand-in output\nstand-in output\n")
                << "the commands' own output goes to standard error";
            EXPECT_EQ(Out("rule.mode"), "644 regular file\n");
            EXPECT_EQ(Out("unit.mode"), "644 regular file\n");
            EXPECT_EQ(ReadFile(m_folder.GetPath() + "/victim"), "root's own file\n");
            EXPECT_NE(Out("unit").find("\nExecStart=\"" + m_program + "\" -ehu\n"), std::string::npos) << Out("unit");
            EXPECT_EQ(Out("etc"), "orvia-hid-gadget.service\n99-hidg.rules\n") << "no temporary file left";
            EXPECT_EQ(Out("report_length"), "9\n8\n10\n");
            EXPECT_EQ(Out("udc.enabled"), "dummy_udc.0");

            EXPECT_EQ(Out("enable-again.out"), ResultDocument("Success", 0, "\"previous\": true"));
            EXPECT_EQ(Out("check.out"), ResultDocument("Success", 0, "\"value\": true"));
            EXPECT_EQ(Out("disable-user.out"), ResultDocument("Missing Rights", -2, "\"previous\": true"));
            EXPECT_EQ(Out("disable-user.rc"), "254\n");

            // tmpfs keeps the attribute files that configfs would remove with their folder.
            const std::string g = "/sys/kernel/config/usb_gadget/orviagadget";
            EXPECT_EQ(Out("disable.out"), ResultDocument("Failed", 1, "\"previous\": true"));
            EXPECT_EQ(Out("disable.rc"), "1\n");
            EXPECT_NE(Out("disable.err").find("Error: Failed to remove folder '" + g + "': Directory not empty.\n"),
                      std::string::npos)
                << Out("disable.err");
            EXPECT_EQ(Out("udc.disabled"), "\n");
            EXPECT_EQ(Out("etc.disabled"), "");

            EXPECT_EQ(ReadFile(m_folder.GetPath() + "/commands"), "modprobe libcomposite\n"
                                                                  "udevadm control --reload-rules\n"
                                                                  "udevadm trigger\n"
                                                                  "systemctl enable orvia-hid-gadget.service\n"
                                                                  "systemctl stop orvia-hid-gadget.service\n"
                                                                  "systemctl disable orvia-hid-gadget.service\n");
            EXPECT_TRUE(fs::is_empty(m_folder.GetPath() + "/fake"));
        }
    }
}
