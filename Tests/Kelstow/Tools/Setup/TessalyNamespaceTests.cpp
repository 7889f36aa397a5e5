#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Support/BuildTree.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
        const std::string s_tessaly = Orvia::Tests::BinDirectory() + "/Tessaly";

        // A private mount namespace standing in for a device: tmpfs over /sys/kernel and
        // /sys/class with the configfs and controller folders made inside, a copy of /etc over
        // /etc, and recording stand-ins for modprobe, udevadm and systemctl over /usr/sbin. It
        // runs in a private process namespace too, so that a run ending the other runs of the
        // program reaches none outside. Each step's standard output, standard error and exit
        // status land in $T/out. (tmpfs keeps the files written into a folder: there the
        // attributes stay when their folder is removed, and the default groups are plain folders.)
        const char* const s_prologue = R"(set -e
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
)";

        const char* const s_script = R"(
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

        // Every entry of the finished gadget, as `find . | LC_ALL=C sort` lists it inside G.
        std::string FinishedTree()
        {
            std::vector<std::string> entries = {".",
                                                "./UDC",
                                                "./bcdDevice",
                                                "./bcdUSB",
                                                "./configs",
                                                "./configs/c.1",
                                                "./configs/c.1/MaxPower",
                                                "./configs/c.1/strings",
                                                "./configs/c.1/strings/0x409",
                                                "./configs/c.1/strings/0x409/configuration",
                                                "./functions",
                                                "./idProduct",
                                                "./idVendor",
                                                "./strings",
                                                "./strings/0x409",
                                                "./strings/0x409/manufacturer",
                                                "./strings/0x409/product",
                                                "./strings/0x409/serialnumber"};
            for (const char* index : {"1", "2", "3"})
            {
                const std::string function = std::string("./functions/hid.usb") + index;
                entries.push_back("./configs/c.1/hid.usb" + std::string(index));
                for (const char* attribute : {"", "/protocol", "/report_desc", "/report_length", "/subclass"})
                {
                    entries.push_back(function + attribute);
                }
            }
            std::sort(entries.begin(), entries.end());
            std::string listing;
            for (const std::string& entry : entries)
            {
                listing += entry + "\n";
            }
            return listing;
        }

        const std::string s_enableCommands = "modprobe libcomposite\n"
                                             "udevadm control --reload-rules\n"
                                             "udevadm trigger\n"
                                             "systemctl enable orvia-hid-gadget.service\n";

        // Records its name and arguments in $T/commands and writes a line to standard output.
        // As systemctl, it makes and removes the links of `enable` and `disable` as systemd
        // does (an absolute link in /etc/systemd/system/TARGET.wants for each WantedBy= target
        // of the unit, replacing one that names something else; a .wants folder left empty
        // goes), failing as systemctl does where /etc refuses it (exit status 1 and the reason,
        // "Read-only file system" on a read-only /etc) and succeeding there when the link is
        // right already. While
        // the file $T/hold-<name> or $T/hold-<name>-<first argument> exists it does not end:
        // it shows that it waits with $T/held, as a command that takes long would keep a run
        // waiting, and its work is done by then.
        std::string StandIn(const std::string& folder)
        {
            return "#!/bin/sh\n"
                   "name=$(basename \"$0\")\n"
                   "{ printf '%s' \"$name\"; for a in \"$@\"; do printf ' %s' \"$a\"; done; echo; } >> '" +
                   folder + "/commands'\n"
                            "status=0\n"
                            "if [ \"$name\" = systemctl ]; then\n"
                            "  unit=/etc/systemd/system/$2\n"
                            "  case $1 in\n"
                            "  enable)\n"
                            "    [ -f \"$unit\" ] || status=1\n"
                            "    for target in $(sed -n 's/^WantedBy=//p' \"$unit\" 2>/dev/null); do\n"
                            "      link=/etc/systemd/system/$target.wants/$2\n"
                            "      [ \"$(readlink \"$link\")\" = \"$unit\" ] && continue\n"
                            "      if ! error=$({ mkdir -p \"${link%/*}\" && ln -sfn \"$unit\" \"$link\"; } 2>&1); then\n"
                            "        echo \"Failed to enable unit, file \\\"$link\\\": ${error##*: }\" >&2; status=1\n"
                            "      fi\n"
                            "    done ;;\n"
                            "  disable)\n"
                            "    for link in /etc/systemd/system/*.wants/$2; do\n"
                            "      [ -L \"$link\" ] || continue\n"
                            "      rm -f \"$link\" || status=1\n"
                            "      rmdir \"${link%/*}\" 2>/dev/null\n"
                            "    done ;;\n"
                            "  esac\n"
                            "fi\n"
                            "for hold in '" + folder + "/hold-'\"$name\" '" + folder + "/hold-'\"$name-$1\"; do\n"
                            "  if [ -e \"$hold\" ]; then\n"
                            "    touch '" + folder + "/held'\n"
                            "    i=0; while [ -e \"$hold\" ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\n"
                            "  fi\n"
                            "done\n"
                            "echo stand-in output\n"
                            "exit $status\n";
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
                const ChildResult probe = RunChild({"unshare", "-m", "-p", "-f", "--mount-proc", "true"});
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
            std::string Commands() const { return ReadFile(m_folder.GetPath() + "/commands"); }

            // Runs `body` after the prologue in the namespaces, as root.
            void RunInNamespace(const std::string& body)
            {
                ChildOptions options;
                options.environment["T"] = m_folder.GetPath();
                options.environment["PROGRAM"] = m_program;
                options.environment["DISPLAY"] = std::nullopt;
                options.environment["HOME"] = m_folder.GetPath();
                // The installed program reads no test variable.
                options.environment["TESSALY_TEST_SYSTEM_ROOT"] = m_folder.GetPath() + "/fake";
                const ChildResult run = RunChild(
                    {"unshare", "-m", "-p", "-f", "--mount-proc", "sh", "-c", std::string(s_prologue) + body}, options);
                ASSERT_EQ(run.exitCode, 0) << run.err;
                EXPECT_TRUE(fs::is_empty(m_folder.GetPath() + "/fake"));
            }

            TempFolder m_folder;
            std::string m_program = m_folder.GetPath() + "/bin/orvia setup";
        };

        TEST_F(TessalyNamespaceTest, TheInstalledProgramOnADeviceStandIn)
        {
            RunInNamespace(s_script);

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

            EXPECT_EQ(Commands(), s_enableCommands + "systemctl stop orvia-hid-gadget.service\n"
                                                     "systemctl disable orvia-hid-gadget.service\n");
        }

        // The three folders an interrupted Enable made first, planted as empty folders: Check
        // answers false, Enable finishes the gadget, and Disable removes what an Enable makes.
        TEST_F(TessalyNamespaceTest, APartialGadgetIsFinishedByEnableAndRemovedByDisable)
        {
            RunInNamespace(R"(
plant() { mkdir -p $G/strings/0x409 $G/configs/c.1/strings/0x409 $G/functions/hid.usb1; }
plant
step check-partial "$PROGRAM" -chu
step enable "$PROGRAM" -ehu
step check "$PROGRAM" -chu
(cd $G && find . | LC_ALL=C sort) > "$T/out/tree"
cat $G/UDC > "$T/out/udc"
rm -rf $G "$RULE" "$UNIT"
plant
step disable "$PROGRAM" -dhu
(cd $G && find . | LC_ALL=C sort) > "$T/out/tree.disabled"
)");
            EXPECT_EQ(Out("check-partial.out"), ResultDocument("Success", 0, "\"value\": false"));
            EXPECT_EQ(Out("enable.out"), ResultDocument("Success", 0, "\"previous\": false"));
            EXPECT_EQ(Out("check.out"), ResultDocument("Success", 0, "\"value\": true"));
            EXPECT_EQ(Out("tree"), FinishedTree());
            EXPECT_EQ(Out("udc"), "dummy_udc.0");

            // configfs removes the default groups (the gadget's configs, functions and strings,
            // the configuration's strings) with their folders; tmpfs keeps them, and with them
            // the folders that hold them.
            const std::string g = "/sys/kernel/config/usb_gadget/orviagadget";
            EXPECT_EQ(Out("disable.out"), ResultDocument("Failed", 1, "\"previous\": false"));
            EXPECT_EQ(Out("disable.err"), "Error: Failed to remove folder '" + g +
                                              "/configs/c.1': Directory not empty.\n"
                                              "Error: Failed to remove folder '" + g + "': Directory not empty.\n");
            EXPECT_EQ(Out("tree.disabled"), ".\n./configs\n./configs/c.1\n./configs/c.1/strings\n./functions\n./strings\n");
            EXPECT_EQ(Commands(), s_enableCommands) << "no unit was there to stop";
        }

        // A Check run while an Enable waits for udevadm ends that Enable (every run ends the
        // other runs of its user). The gadget it left is not enabled, and the next Enable
        // finishes it, commands included.
        TEST_F(TessalyNamespaceTest, AnEnableStoppedByACheckIsFinishedByTheNext)
        {
            WriteFile(m_folder.GetPath() + "/hold-udevadm", "");
            RunInNamespace(R"(
"$PROGRAM" -ehu > "$T/out/first.out" 2> "$T/out/first.err" &
first=$!
i=0; while [ ! -e "$T/held" ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done
step check "$PROGRAM" -chu
wait $first; echo $? > "$T/out/first.rc"
rm -f "$T/hold-udevadm"
step enable "$PROGRAM" -ehu
step check-again "$PROGRAM" -chu
cat $G/UDC > "$T/out/udc"
)");
            EXPECT_EQ(Out("first.rc"), "137\n") << "ended by SIGKILL";
            EXPECT_EQ(Out("first.out"), "");
            EXPECT_EQ(Out("check.out"), ResultDocument("Success", 0, "\"value\": false"));
            EXPECT_EQ(Out("enable.out"), ResultDocument("Success", 0, "\"previous\": false"));
            EXPECT_EQ(Out("check-again.out"), ResultDocument("Success", 0, "\"value\": true"));
            EXPECT_EQ(Out("udc"), "dummy_udc.0");
            EXPECT_EQ(Commands(), "modprobe libcomposite\nudevadm control --reload-rules\n" + s_enableCommands);
        }

        // With standard error closed the commands still run. What runs stopped while writing the
        // rule or the unit left in /etc under the writer's name goes; a file under any other
        // name stays whatever it holds (a plain copy of the rule named .backup, the unit with a
        // line of one's own, a file under the name an earlier build gave its temporaries), and
        // so does a link planted there, unfollowed. None of them changes an answer: an ordinary
        // user's Enable of the enabled gadget beside them is a success.
        TEST_F(TessalyNamespaceTest, EnableWithStandardErrorClosedRunsTheCommandsAndRemovesOnlyLeftovers)
        {
            RunInNamespace(R"(
R=/etc/udev/rules.d S=/etc/systemd/system
printf 'KERNEL==' > $R/.99-hidg.rules.Ab3xZ9
printf 'KERNEL=="hidg*", MODE="0666"\n\n' > $R/.99-hidg.rules.2718281828.tmp
printf '[Unit]\nDescription=Setup Orvia HID Gadget\nAfter=multi' > $S/.orvia-hid-gadget.service.q1W2e3
: > $S/.orvia-hid-gadget.service.31415.tmp
printf 'KERNEL=="hidg*", MODE="0666"\n\n' > $R/.99-hidg.rules.backup
printf '[Unit]\nDescription=Setup Orvia HID Gadget\nAfter=multi-user.target\n# my own line\n' \
    > $S/.orvia-hid-gadget.service.backup
cp $R/.99-hidg.rules.backup $S/.orvia-hid-gadget.service.backup "$T/out/"
ln -s "$T/victim" $R/.99-hidg.rules.LINK00
"$PROGRAM" -ehu > "$T/out/enable.out" 2>&-
echo $? > "$T/out/enable.rc"
LC_ALL=C ls -A $R | grep -e hid > "$T/out/rules"
LC_ALL=C ls -A $S | grep -e hid > "$T/out/units"
readlink $R/.99-hidg.rules.LINK00 > "$T/out/link"
step check "$PROGRAM" -chu
step enable-user setpriv --reuid=65534 --regid=65534 --clear-groups "$PROGRAM" -ehu
step disable "$PROGRAM" -dhu
LC_ALL=C ls -A $R | grep -e hid > "$T/out/rules.disabled"
LC_ALL=C ls -A $S | grep -e hid > "$T/out/units.disabled"
cmp $R/.99-hidg.rules.backup "$T/out/.99-hidg.rules.backup" > "$T/out/backups" 2>&1
cmp $S/.orvia-hid-gadget.service.backup "$T/out/.orvia-hid-gadget.service.backup" >> "$T/out/backups" 2>&1
)");
            EXPECT_EQ(Out("enable.out"), ResultDocument("Success", 0, "\"previous\": false"));
            EXPECT_EQ(Out("enable.rc"), "0\n");
            EXPECT_EQ(Commands(), s_enableCommands + "systemctl stop orvia-hid-gadget.service\n"
                                                     "systemctl disable orvia-hid-gadget.service\n");
            const std::string keptRules = ".99-hidg.rules.Ab3xZ9\n.99-hidg.rules.LINK00\n.99-hidg.rules.backup\n";
            const std::string keptUnits = ".orvia-hid-gadget.service.backup\n.orvia-hid-gadget.service.q1W2e3\n";
            EXPECT_EQ(Out("rules"), keptRules + "99-hidg.rules\n");
            EXPECT_EQ(Out("units"), keptUnits + "orvia-hid-gadget.service\n");
            EXPECT_EQ(Out("link"), m_folder.GetPath() + "/victim\n");
            EXPECT_EQ(ReadFile(m_folder.GetPath() + "/victim"), "root's own file\n");
            EXPECT_EQ(Out("check.out"), ResultDocument("Success", 0, "\"value\": true"));
            EXPECT_EQ(Out("enable-user.out"), ResultDocument("Success", 0, "\"previous\": true"));
            EXPECT_EQ(Out("enable-user.rc"), "0\n");
            // (On tmpfs the gadget's default groups stay, so Disable answers Failed here.)
            EXPECT_EQ(Out("disable.out"), ResultDocument("Failed", 1, "\"previous\": true"));
            EXPECT_EQ(Out("rules.disabled"), keptRules);
            EXPECT_EQ(Out("units.disabled"), keptUnits);
            EXPECT_EQ(Out("backups"), "") << "both backups as they were";
        }

        // Gadget machines often boot from a read-only root. After a reboot configfs is empty and
        // the boot unit's Enable builds the gadget again: a rule and a unit that hold what it
        // writes are not written again, and a unit that cannot be written takes nothing down,
        // the host still gets its device. Disable answers from what is left: a rule and a unit
        // that are not there are no failure, whatever their read-only folders answer.
        TEST_F(TessalyNamespaceTest, ABootOnAReadOnlyEtcKeepsTheDevice)
        {
            RunInNamespace(R"(
tree() { (cd $G && find . | LC_ALL=C sort) > "$T/out/tree.$1"; cat $G/UDC > "$T/out/udc.$1"; }
reboot() { rm -rf $G; mount -o remount,bind,ro /etc; }
step enable "$PROGRAM" -ehu
reboot
step boot "$PROGRAM" -ehu
step boot-check "$PROGRAM" -chu
tree boot
mount -o remount,bind,rw /etc
sed -i 's|^ExecStart=.*|ExecStart=/opt/earlier/Tessaly -ehu|' "$UNIT"
reboot
step differs "$PROGRAM" -ehu
step differs-check "$PROGRAM" -chu
tree differs
grep ^ExecStart= "$UNIT" > "$T/out/unit.differs"
mount -o remount,bind,rw /etc
rm -f "$RULE" "$UNIT" /etc/systemd/system/multi-user.target.wants/orvia-hid-gadget.service
rm -rf $G
mkdir $G
mount -o remount,bind,ro /etc
step disable "$PROGRAM" -dhu
if [ -e $G ]; then echo left > "$T/out/gadget.disabled"; fi
)");
            EXPECT_EQ(Out("enable.out"), ResultDocument("Success", 0, "\"previous\": false"));
            EXPECT_EQ(Out("boot.out"), ResultDocument("Success", 0, "\"previous\": false"));
            EXPECT_EQ(Out("boot.err"), "stand-in output\nstand-in output\nstand-in output\nstand-in output\n");
            EXPECT_EQ(Out("boot-check.out"), ResultDocument("Success", 0, "\"value\": true"));
            EXPECT_EQ(Out("tree.boot"), FinishedTree());
            EXPECT_EQ(Out("udc.boot"), "dummy_udc.0");

            const std::string unit = "/etc/systemd/system/orvia-hid-gadget.service";
            EXPECT_EQ(Out("differs.out"), ResultDocument("Failed", 1, "\"previous\": false"));
            EXPECT_EQ(Out("differs.err"), "stand-in output\n"
                                          "Error: Failed to open file '" + unit + "': Read-only file system.\n"
                                          "stand-in output\nstand-in output\nstand-in output\n"
                                          "Error: Failed to enable HID over USB.\n")
                << "modprobe, the unit refused, udevadm twice and systemctl";
            EXPECT_EQ(Out("differs-check.out"), ResultDocument("Success", 0, "\"value\": false"))
                << "a later Enable writes the unit";
            EXPECT_EQ(Out("tree.differs"), FinishedTree());
            EXPECT_EQ(Out("udc.differs"), "dummy_udc.0") << "the host has its device";
            EXPECT_EQ(Out("unit.differs"), "ExecStart=/opt/earlier/Tessaly -ehu\n");

            EXPECT_EQ(Out("disable.out"), ResultDocument("Success", 0, "\"previous\": false"));
            EXPECT_EQ(Out("disable.err"), "");
            EXPECT_FALSE(fs::exists(m_folder.GetPath() + "/out/gadget.disabled"));
            EXPECT_EQ(Commands(), s_enableCommands + s_enableCommands + s_enableCommands);
        }

        // Success means a gadget that comes back after a reboot: the unit's link names the unit
        // when the run ends, whatever systemctl answered. Where it does not (a read-only /etc
        // that refuses the link systemctl has to make, a device without systemctl), Enable
        // answers Failed and says why, the gadget stays built and bound with its three links,
        // Check answers false, and the next Enable tries again. A boot on a read-only /etc whose
        // files and link are right answers Success. After every Success, Check answers true.
        TEST_F(TessalyNamespaceTest, SuccessMeansTheGadgetComesBackAfterAReboot)
        {
            RunInNamespace(R"(
WANTS=/etc/systemd/system/multi-user.target.wants/orvia-hid-gadget.service
state() { (cd $G && find . | LC_ALL=C sort) > "$T/out/tree.$1"; cat $G/UDC > "$T/out/udc.$1"
          readlink $WANTS > "$T/out/wants.$1"; ls $RULE $UNIT > "$T/out/files.$1" 2>&1; }
run() { step $1 "$PROGRAM" -ehu; state $1; step $1-check "$PROGRAM" -chu; }
run enable
rm $WANTS
mount -o remount,bind,ro /etc
run read-only
mount -o remount,bind,rw /etc
run writable
rm -rf $G
mount -o remount,bind,ro /etc
run boot
mount -o remount,bind,rw /etc
rm -f /usr/sbin/systemctl
for p in /usr/bin/systemctl /bin/systemctl; do [ -e $p ] && mount --bind /dev/null $p; done
rm -rf $G $RULE $UNIT $WANTS
run no-systemctl
run no-systemctl-again
)");
            const std::string unit = "/etc/systemd/system/orvia-hid-gadget.service";
            const std::string wants = "/etc/systemd/system/multi-user.target.wants/orvia-hid-gadget.service";
            const std::string files = unit + "\n/etc/udev/rules.d/99-hidg.rules\n";
            const std::string notEnabled = "Error: The unit 'orvia-hid-gadget.service' is not enabled: the gadget "
                                           "will not come back after a reboot.\n"
                                           "Error: Failed to enable HID over USB.\n";
            const std::string commands = "stand-in output\nstand-in output\nstand-in output\n";
            struct Case
            {
                const char* step;
                const char* answer;
                std::string err;
                bool enabled;
            };
            const std::vector<Case> cases = {
                {"enable", "Success", commands + "stand-in output\n", true},
                {"read-only", "Failed",
                 commands + "Failed to enable unit, file \"" + wants + "\": Read-only file system\n"
                            "stand-in output\n"
                            "Warning: Command 'systemctl enable orvia-hid-gadget.service' exited with status 1.\n" +
                     notEnabled,
                 false},
                {"writable", "Success", commands + "stand-in output\n", true},
                {"boot", "Success", commands + "stand-in output\n", true},
                {"no-systemctl", "Failed",
                 commands + "Warning: Command 'systemctl enable orvia-hid-gadget.service' was not run: its program "
                            "was not found.\n" + notEnabled,
                 false},
                {"no-systemctl-again", "Failed",
                 commands + "Warning: Command 'systemctl enable orvia-hid-gadget.service' was not run: its program "
                            "was not found.\n" + notEnabled,
                 false},
            };
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.step);
                const std::string step = entry.step;
                const int code = std::string(entry.answer) == "Success" ? 0 : 1;
                EXPECT_EQ(Out(step + ".out"), ResultDocument(entry.answer, code, "\"previous\": false"))
                    << "no step starts from a gadget Check takes for enabled";
                EXPECT_EQ(Out(step + ".err"), entry.err);
                EXPECT_EQ(Out(step + "-check.out"),
                          ResultDocument("Success", 0, entry.enabled ? "\"value\": true" : "\"value\": false"));
                EXPECT_EQ(Out("tree." + step), FinishedTree());
                EXPECT_EQ(Out("udc." + step), "dummy_udc.0") << "bound";
                EXPECT_EQ(Out("wants." + step), entry.enabled ? unit + "\n" : "");
                EXPECT_EQ(Out("files." + step), files) << "the rule and the unit written";
            }
            EXPECT_EQ(Commands(), s_enableCommands + s_enableCommands + s_enableCommands + s_enableCommands +
                                      "modprobe libcomposite\nudevadm control --reload-rules\nudevadm trigger\n"
                                      "modprobe libcomposite\nudevadm control --reload-rules\nudevadm trigger\n");
        }

        // A unit that `systemctl enable` did not enable is no finished Enable: the gadget would be
        // gone after the next boot. Without a controller, an Enable stopped before it enabled
        // the unit leaves Check false, and the next Enable enables it. A Disable stopped right
        // after `systemctl disable` leaves the whole, bound gadget but Check false, and the next
        // Enable enables the unit again without touching the gadget.
        TEST_F(TessalyNamespaceTest, AUnitThatIsNotEnabledIsEnabledByTheNextEnable)
        {
            WriteFile(m_folder.GetPath() + "/hold-udevadm", "");
            RunInNamespace(R"(
WANTS=/etc/systemd/system/multi-user.target.wants/orvia-hid-gadget.service
stop() { i=0; while [ ! -e "$T/held" ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done
         step $1 "$PROGRAM" -chu; rm -f "$T/held" "$T/hold-$2"; }
rmdir /sys/class/udc/dummy_udc.0
"$PROGRAM" -ehu > /dev/null 2>&1 &
stop stopped-enable udevadm
readlink $WANTS > "$T/out/wants.stopped-enable"
step enable "$PROGRAM" -ehu
readlink $WANTS > "$T/out/wants.enable"
step check "$PROGRAM" -chu

mkdir /sys/class/udc/dummy_udc.0
step bind "$PROGRAM" -ehu
: > "$T/hold-systemctl-disable"
echo --- >> "$T/commands"
"$PROGRAM" -dhu > /dev/null 2>&1 &
stop stopped-disable systemctl-disable
readlink $WANTS > "$T/out/wants.stopped-disable"
cat $G/UDC > "$T/out/udc.stopped-disable"
echo --- >> "$T/commands"
step enable-again "$PROGRAM" -ehu
readlink $WANTS > "$T/out/wants.enable-again"
step check-again "$PROGRAM" -chu
cat $G/UDC > "$T/out/udc.enable-again"
)");
            const std::string unit = "/etc/systemd/system/orvia-hid-gadget.service\n";
            EXPECT_EQ(Out("stopped-enable.out"), ResultDocument("Success", 0, "\"value\": false"));
            EXPECT_EQ(Out("wants.stopped-enable"), "");
            EXPECT_EQ(Out("enable.out"), ResultDocument("Success", 0, "\"previous\": false"));
            EXPECT_EQ(Out("wants.enable"), unit);
            EXPECT_EQ(Out("check.out"), ResultDocument("Success", 0, "\"value\": true"));

            EXPECT_EQ(Out("bind.out"), ResultDocument("Success", 0, "\"previous\": false"))
                << "a controller to bind to came";
            EXPECT_EQ(Out("stopped-disable.out"), ResultDocument("Success", 0, "\"value\": false"));
            EXPECT_EQ(Out("wants.stopped-disable"), "");
            EXPECT_EQ(Out("udc.stopped-disable"), "dummy_udc.0");
            EXPECT_EQ(Out("enable-again.out"), ResultDocument("Success", 0, "\"previous\": false"));
            EXPECT_EQ(Out("wants.enable-again"), unit);
            EXPECT_EQ(Out("check-again.out"), ResultDocument("Success", 0, "\"value\": true"));
            EXPECT_EQ(Out("udc.enable-again"), "dummy_udc.0");
            EXPECT_EQ(Commands(), "modprobe libcomposite\nudevadm control --reload-rules\n" + s_enableCommands +
                                      s_enableCommands +
                                      "---\n"
                                      "systemctl stop orvia-hid-gadget.service\n"
                                      "systemctl disable orvia-hid-gadget.service\n"
                                      "---\n" +
                                      s_enableCommands);
        }
    }
}
