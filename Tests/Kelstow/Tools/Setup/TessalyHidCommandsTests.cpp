/*
 * Tests the HID-over-USB setup commands by running the setup tool's test copy as a child process
 * against a temporary folder that stands in for the system root. The fixture builds the
 * controller, configfs, udev and systemd folders there and points the program at them through
 * TESSALY_TEST_SYSTEM_ROOT. Each test drives -chu, -ehu or -dhu and compares the printed result
 * document and the exit code. It then inspects the gadget files, the rule, the unit and the
 * "commands" file, where the test copy records the system commands instead of running them. Most
 * cases skip unless run as root; RunAsUser drops to uid 65534 when they are.
 */
#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Support/BuildTree.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        namespace fs = std::filesystem;

        // The setup tool's test copy, which reads TESSALY_TEST_SYSTEM_ROOT.
        const std::string s_tessaly = Orvia::Tests::TestBinDirectory() + "/TessalyOnTestRoot";
        const std::string s_gadget = "/sys/kernel/config/usb_gadget/orviagadget";
        const std::string s_rule = "/etc/udev/rules.d/99-hidg.rules";
        const std::string s_unit = "/etc/systemd/system/orvia-hid-gadget.service";

        // The exact order a successful Enable records; tests compare Commands() with
        // concatenations of these strings, so a changed order or step breaks every such
        // expectation.
        const std::string s_enableCommands = "modprobe libcomposite\n"
                                             "udevadm control --reload-rules\n"
                                             "udevadm trigger\n"
                                             "systemctl enable orvia-hid-gadget.service\n";
        // A Disable appends these after whatever earlier runs recorded, since the commands file is
        // never cleared within a test.
        const std::string s_disableCommands = "systemctl stop orvia-hid-gadget.service\n"
                                              "systemctl disable orvia-hid-gadget.service\n";

        // The program's test copy against a folder standing in for the system's root, with one
        // USB device controller and the udev and systemd folders. It records the commands in the
        // folder's "commands" file instead of running them, and removes folders as configfs does.
        class TessalyHidTest : public ::testing::Test
        {
        protected:
            TessalyHidTest()
            {
                // The one controller the program can bind to; its name, 11 characters, is what the
                // UDC file must hold after Enable.
                fs::create_directories(Root("/sys/class/udc/dummy_udc.0"));
                fs::create_directories(Root("/sys/kernel/config"));
                fs::create_directories(Root("/etc/udev/rules.d"));
                fs::create_directories(Root("/etc/systemd/system"));
                // Readable by the ordinary user that some cases run as.
                fs::permissions(m_root.GetPath(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                      fs::perms::others_read | fs::perms::others_exec);
            }

            std::string Root(const std::string& path) const { return m_root.GetPath() + path; }

            ChildOptions Options() const
            {
                ChildOptions options;
                options.environment["DISPLAY"] = std::nullopt;
                // Every absolute path the test copy touches is taken under this folder, so nothing
                // outside m_root is changed.
                options.environment["TESSALY_TEST_SYSTEM_ROOT"] = m_root.GetPath();
                return options;
            }

            // As root, which every change needs.
            ChildResult RunAsRoot(const std::vector<std::string>& arguments)
            {
                return m_tessaly.Run(arguments, Options());
            }

            // As the ordinary user "nobody", when the tests run as root; else as the test's own user.
            ChildResult RunAsUser(const std::vector<std::string>& arguments)
            {
                // Without root there are no rights to drop, so the test's own user already plays
                // the ordinary user.
                if (geteuid() != 0)
                {
                    return m_tessaly.Run(arguments, Options());
                }
                ChildOptions options = Options();
                // The launcher runs setpriv before the program; --clear-groups drops the
                // supplementary groups inherited from root, so no group rights remain.
                options.launcher = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
                options.environment["HOME"] = "/nonexistent";
                return m_tessaly.Run(arguments, options);
            }

            void CreateGadgetFolders() const
            {
                // Leaves the shape an interrupted Enable leaves: GadgetExists() turns true while
                // Check still answers false.
                fs::create_directories(Root(s_gadget + "/strings/0x409"));
                fs::create_directories(Root(s_gadget + "/configs/c.1/strings/0x409"));
            }

            bool GadgetExists() const { return fs::exists(Root(s_gadget)); }

            std::string Commands() const
            {
                // Yields an empty string when no run recorded anything, so tests can expect ""
                // without the file existing.
                return fs::exists(Root("/commands")) ? ReadFile(Root("/commands")) : std::string();
            }

            void SkipUnlessRoot()
            {
                if (geteuid() != 0)
                {
                    GTEST_SKIP() << "changing the gadget needs root";
                }
            }

            TempFolder m_root;
            // Initialised before the constructor body runs, like m_root, so the body can already
            // use Root().
            ProgramRunner m_tessaly{s_tessaly};
        };
    }

    TEST_F(TessalyHidTest, EnableBuildsTheGadgetOnceAndCheckSeesIt)
    {
        SkipUnlessRoot();
        // Check on a fresh root answers false, giving the baseline for Enable's "previous".
        ChildResult result = RunAsRoot({"-chu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"value\": false"));
        EXPECT_EQ(result.exitCode, 0);

        result = RunAsRoot({"-ehu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": false"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Commands(), s_enableCommands);
        const std::string g = Root(s_gadget);
        // Byte sizes show no trailing newline is written: report_length "9" is 1 byte and "10" is
        // 2, and UDC holds "dummy_udc.0", 11 bytes.
        const std::vector<std::pair<std::string, std::size_t>> sizes = {
            {"UDC", 11}, {"idVendor", 6}, {"functions/hid.usb1/report_length", 1},
            {"functions/hid.usb1/report_desc", 39}, {"functions/hid.usb2/report_desc", 80},
            {"functions/hid.usb3/report_length", 2}, {"functions/hid.usb3/report_desc", 103}};
        for (const auto& [name, size] : sizes)
        {
            EXPECT_EQ(fs::file_size(g + "/" + name), size) << name;
        }
        EXPECT_EQ(ReadFile(g + "/UDC"), "dummy_udc.0");
        EXPECT_EQ(ReadFile(g + "/functions/hid.usb1/report_length"), "9");
        EXPECT_EQ(ReadFile(g + "/functions/hid.usb2/report_length"), "8");
        EXPECT_EQ(ReadFile(g + "/functions/hid.usb3/report_length"), "10");
        EXPECT_EQ(fs::read_symlink(g + "/configs/c.1/hid.usb2"), fs::path(g + "/functions/hid.usb2"));
        // The rule ends with an empty line; the comparison is exact, so an extra or missing
        // newline fails.
        EXPECT_EQ(ReadFile(Root(s_rule)), "KERNEL==\"hidg*\", MODE=\"0666\"\n\n");
        // The boot unit starts this very program under the name it runs as.
        EXPECT_NE(ReadFile(Root(s_unit)).find("\nExecStart=" + m_tessaly.GetPath() + " -ehu\n"), std::string::npos);

        // The long option acts like -ehu; with "previous" true and the commands file unchanged, an
        // enabled gadget is left alone.
        result = RunAsRoot({"--EnableHidOverUsb"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": true"));
        EXPECT_EQ(Commands(), s_enableCommands) << "a second Enable runs nothing";

        // Check needs no rights: the ordinary user sees the enabled gadget as true.
        result = RunAsUser({"-CheckHidOverUsb"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"value\": true"));
        EXPECT_EQ(result.exitCode, 0);
    }

    TEST_F(TessalyHidTest, DisableRemovesTheGadgetTheRuleAndTheUnit)
    {
        SkipUnlessRoot();
        // ASSERT stops the test here, so the Disable checks never run against a gadget that was
        // not built.
        ASSERT_EQ(RunAsRoot({"-ehu"}).exitCode, 0);

        const ChildResult result = RunAsRoot({"-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": true"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(GadgetExists());
        EXPECT_FALSE(fs::exists(Root(s_rule)));
        EXPECT_FALSE(fs::exists(Root(s_unit)));
        // Both runs write to the same commands file, so the Enable's commands come first.
        EXPECT_EQ(Commands(), s_enableCommands + s_disableCommands);
        EXPECT_EQ(RunAsRoot({"-chu"}).out, ResultDocument("Success", 0, "\"value\": false"));
    }

    // A folder that cannot go (a function folder with content) makes the run answer Failed
    // and names it; everything else is still removed.
    TEST_F(TessalyHidTest, DisableThatCannotRemoveAnswersFailed)
    {
        SkipUnlessRoot();
        ASSERT_EQ(RunAsRoot({"-ehu"}).exitCode, 0);
        // A non-empty subfolder makes removing the function folder fail, which in turn leaves the
        // gadget folder non-empty; hence the two errors expected below.
        const std::string function = Root(s_gadget + "/functions/hid.usb1");
        fs::create_directories(function + "/extra");
        WriteFile(function + "/extra/file", "");

        const ChildResult result = RunAsRoot({"-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Failed", 1, "\"previous\": true"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "Error: Failed to remove folder '" + function + "': Directory not empty.\n"
                              "Error: Failed to remove folder '" + Root(s_gadget) + "': Directory not empty.\n");
        // The UDC file holds only a newline, so the gadget was unbound before the failed removals.
        EXPECT_EQ(ReadFile(Root(s_gadget + "/UDC")), "\n");
        EXPECT_FALSE(fs::exists(Root(s_rule)));
        EXPECT_FALSE(fs::exists(Root(s_unit)));
        // The rule, the unit, stop and disable still happen after the folder failure.
        EXPECT_EQ(Commands(), s_enableCommands + s_disableCommands);
    }

    // The controller refuses the binding, the last step: nothing of the gadget stays, the unit
    // that this run enabled is disabled again, and the next run starts clean.
    TEST_F(TessalyHidTest, EnableThatFailsAStepAnswersFailedAndLeavesNothing)
    {
        SkipUnlessRoot();
        ChildOptions options = Options();
        // Makes the test copy refuse this one write, the last step of building the gadget, with
        // "Device or resource busy".
        options.environment["TESSALY_TEST_REFUSED_WRITE"] = s_gadget + "/UDC";
        ChildResult result = m_tessaly.Run({"-ehu"}, options);
        EXPECT_EQ(result.out, ResultDocument("Failed", 1, "\"previous\": false"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "Error: Failed to write content to file '" + Root(s_gadget) +
                                  "/UDC': Device or resource busy.\nError: Failed to enable HID over USB.\n");
        // Even the usb_gadget parent is gone, since the fixture never made it and the program
        // removed what it had made.
        EXPECT_FALSE(fs::exists(Root("/sys/kernel/config/usb_gadget")));
        EXPECT_FALSE(fs::exists(Root(s_rule)));
        EXPECT_FALSE(fs::exists(Root(s_unit)));
        // The rollback records only the disable, with no stop before it.
        EXPECT_EQ(Commands(), s_enableCommands + "systemctl disable orvia-hid-gadget.service\n");

        EXPECT_EQ(RunAsRoot({"-chu"}).out, ResultDocument("Success", 0, "\"value\": false"));
        result = RunAsRoot({"-ehu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": false"));
    }

    // A name systemd refuses as an executable: no unit and no gadget.
    TEST_F(TessalyHidTest, AProgramSystemdCannotStartIsRefused)
    {
        SkipUnlessRoot();
        const TempFolder folder;
        const std::string copy = folder.GetPath() + "/Tessaly's copy";
        fs::copy_file(s_tessaly, copy);
        ChildOptions options = Options();
        options.environment["HOME"] = folder.GetPath();
        // RunChild runs the copy under its own path; the apostrophe in that path is what the
        // program refuses for an ExecStart line.
        const ChildResult result = RunChild({copy, "-ehu"}, options);
        EXPECT_EQ(result.out, ResultDocument("Failed", 1, "\"previous\": false"));
        EXPECT_EQ(result.err, "Error: Cannot start '" + copy + "' from a systemd unit.\n");
        EXPECT_FALSE(GadgetExists());
        EXPECT_FALSE(fs::exists(Root(s_unit)));
        // The refusal comes before any command is recorded.
        EXPECT_EQ(Commands(), "");
    }

    // Leftovers of a stopped write, and a person's file beside them, change no answer.
    TEST_F(TessalyHidTest, NothingToChangeNeedsNoRights)
    {
        const std::string backup = Root("/etc/udev/rules.d/.99-hidg.rules.backup");
        const std::string leftover = Root("/etc/udev/rules.d/.99-hidg.rules.2718.tmp");
        WriteFile(backup, "# my own rules\n");
        WriteFile(leftover, "KERNEL==");
        // With nothing to remove, Disable succeeds even without rights and records no command.
        ChildResult result = RunAsUser({"-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": false"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(Commands(), "");
        // The rest needs a root Enable, so an ordinary-user run ends the test here.
        if (geteuid() != 0)
        {
            return;
        }
        ASSERT_EQ(RunAsRoot({"-ehu"}).exitCode, 0);
        // The root Enable removed the .tmp leftover but, per the last check, not the .backup file.
        EXPECT_FALSE(fs::exists(leftover)) << "a run that acts removes it";
        WriteFile(leftover, "KERNEL==");
        // An ordinary user's Enable of an already enabled gadget needs no rights and succeeds.
        result = RunAsUser({"-ehu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": true"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(Commands(), s_enableCommands);
        EXPECT_EQ(ReadFile(backup), "# my own rules\n");
    }

    TEST_F(TessalyHidTest, ChangesRefusedWithoutRights)
    {
        if (geteuid() != 0)
        {
            GTEST_SKIP() << "the ordinary user is played by root dropping its rights";
        }
        ChildResult result = RunAsUser({"-ehu"});
        // Missing Rights carries code -2, which as an 8-bit exit status is 256 - 2 = 254.
        EXPECT_EQ(result.out, ResultDocument("Missing Rights", -2, "\"previous\": false"));
        EXPECT_EQ(result.exitCode, 254);
        EXPECT_FALSE(GadgetExists());

        // What an interrupted Enable left: not enabled, yet Disable has something to remove.
        CreateGadgetFolders();
        // The planted folders are not a finished gadget, so Check still answers false.
        EXPECT_EQ(RunAsUser({"-chu"}).out, ResultDocument("Success", 0, "\"value\": false"));
        result = RunAsUser({"-ehu"});
        EXPECT_EQ(result.out, ResultDocument("Missing Rights", -2, "\"previous\": false"));
        // Disable has folders to remove here, so without rights it is refused and the gadget
        // stays.
        result = RunAsUser({"-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Missing Rights", -2, "\"previous\": false"));
        EXPECT_EQ(result.exitCode, 254);
        EXPECT_TRUE(GadgetExists());
        EXPECT_EQ(Commands(), "");
    }

    // Only the first command of the fixed order runs.
    TEST_F(TessalyHidTest, OneCommandPerRun)
    {
        SkipUnlessRoot();
        // Check runs and Enable does not: Check comes first in the fixed order, and no gadget is
        // built.
        ChildResult result = RunAsRoot({"-ehu", "-chu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"value\": false"));
        EXPECT_FALSE(GadgetExists());

        // Disable comes before Enable in the order; with nothing to remove it records no command.
        result = RunAsRoot({"-ehu", "-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": false"));
        EXPECT_FALSE(GadgetExists());
        EXPECT_EQ(Commands(), "");
    }
}
