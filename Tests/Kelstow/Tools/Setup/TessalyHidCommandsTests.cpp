#include "Kelstow/Tools/ProgramRunner.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        namespace fs = std::filesystem;

        const std::string s_tessaly = ORVIA_BIN_DIR "/Tessaly";
        const std::string s_gadget = "/sys/kernel/config/usb_gadget/orviagadget";
        const std::string s_rule = "/etc/udev/rules.d/99-hidg.rules";
        const std::string s_unit = "/etc/systemd/system/orvia-hid-gadget.service";

        const std::string s_enableCommands = "modprobe libcomposite\n"
                                             "udevadm control --reload-rules && udevadm trigger\n"
                                             "systemctl enable orvia-hid-gadget.service\n";

        // The real program against a folder standing in for the system's root, with one USB
        // device controller and the udev and systemd folders. It records the shell commands
        // in the folder's "commands" file instead of running them.
        class TessalyHidTest : public ::testing::Test
        {
        protected:
            TessalyHidTest()
            {
                fs::create_directories(Root("/sys/class/udc/dummy_udc.0"));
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
                if (geteuid() != 0)
                {
                    return m_tessaly.Run(arguments, Options());
                }
                std::vector<std::string> command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                    m_tessaly.GetPath()};
                command.insert(command.end(), arguments.begin(), arguments.end());
                ChildOptions options = Options();
                options.environment["HOME"] = "/nonexistent";
                return RunChild(command, options);
            }

            void CreateGadgetFolders() const
            {
                fs::create_directories(Root(s_gadget + "/strings/0x409"));
                fs::create_directories(Root(s_gadget + "/configs/c.1/strings/0x409"));
            }

            bool GadgetExists() const { return fs::exists(Root(s_gadget)); }

            std::string Commands() const
            {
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
            ProgramRunner m_tessaly{s_tessaly};
        };
    }

    TEST_F(TessalyHidTest, EnableBuildsTheGadgetOnceAndCheckSeesIt)
    {
        SkipUnlessRoot();
        ChildResult result = RunAsRoot({"-chu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"value\": false"));
        EXPECT_EQ(result.exitCode, 0);

        result = RunAsRoot({"-ehu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": false"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Commands(), s_enableCommands);
        EXPECT_EQ(ReadFile(Root(s_gadget + "/UDC")), "dummy_udc.0");
        EXPECT_EQ(ReadFile(Root(s_rule)), "KERNEL==\"hidg*\", MODE=\"0666\"\n\n");
        // The boot unit starts the setup tool of this folder under its own name.
        EXPECT_NE(ReadFile(Root(s_unit)).find("\nExecStart=" ORVIA_BIN_DIR "/Tessaly -ehu\n"), std::string::npos);

        result = RunAsRoot({"--EnableHidOverUsb"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": true"));
        EXPECT_EQ(Commands(), s_enableCommands);

        result = RunAsUser({"-CheckHidOverUsb"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"value\": true"));
        EXPECT_EQ(result.exitCode, 0);
    }

    TEST_F(TessalyHidTest, DisableRemovesTheRuleAndTheUnit)
    {
        SkipUnlessRoot();
        ASSERT_EQ(RunAsRoot({"-ehu"}).exitCode, 0);

        const ChildResult result = RunAsRoot({"-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": true"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_FALSE(fs::exists(Root(s_rule)));
        EXPECT_FALSE(fs::exists(Root(s_unit)));
        EXPECT_EQ(ReadFile(Root(s_gadget + "/UDC")), "");
        const std::string commands = Commands();
        EXPECT_EQ(commands.substr(0, s_enableCommands.size()), s_enableCommands);
        EXPECT_EQ(commands.substr(s_enableCommands.size()).rfind("systemctl stop orvia-hid-gadget.service\n"
                                                                 "systemctl disable orvia-hid-gadget.service\n"
                                                                 "rmdir ",
                                                                 0),
                  0u);
    }

    // A removal that fails (a folder with content where the rule belongs) ends the removal:
    // the unit and the gadget's own folders stay, and the run answers Failed.
    TEST_F(TessalyHidTest, DisableThatCannotRemoveAnswersFailed)
    {
        SkipUnlessRoot();
        ASSERT_EQ(RunAsRoot({"-ehu"}).exitCode, 0);
        fs::remove(Root(s_rule));
        fs::create_directories(Root(s_rule + "/content"));

        const ChildResult result = RunAsRoot({"-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Failed", 1, "\"previous\": true"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(fs::is_directory(Root(s_rule + "/content")));
        EXPECT_TRUE(fs::exists(Root(s_unit)));
        const std::string commands = Commands().substr(s_enableCommands.size());
        EXPECT_EQ(commands.rfind("systemctl stop orvia-hid-gadget.service\n"
                                 "systemctl disable orvia-hid-gadget.service\n",
                                 0),
                  0u);
        // Only the three functions' folders were asked to go, not the gadget's.
        std::size_t removals = 0;
        std::istringstream lines(commands);
        for (std::string line; std::getline(lines, line);)
        {
            if (line.starts_with("rmdir "))
            {
                ++removals;
                EXPECT_NE(line.find("/functions/hid.usb"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(removals, 3u);
    }

    TEST_F(TessalyHidTest, NothingToChangeNeedsNoRights)
    {
        ChildResult result = RunAsUser({"-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": false"));
        EXPECT_EQ(result.exitCode, 0);

        CreateGadgetFolders();
        result = RunAsUser({"-ehu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": true"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(Commands(), "");
    }

    TEST_F(TessalyHidTest, ChangesRefusedWithoutRights)
    {
        if (geteuid() != 0)
        {
            GTEST_SKIP() << "the ordinary user is played by root dropping its rights";
        }
        ChildResult result = RunAsUser({"-ehu"});
        EXPECT_EQ(result.out, ResultDocument("Missing Rights", -2, "\"previous\": false"));
        EXPECT_EQ(result.exitCode, 254);
        EXPECT_FALSE(GadgetExists());

        CreateGadgetFolders();
        result = RunAsUser({"-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Missing Rights", -2, "\"previous\": true"));
        EXPECT_EQ(result.exitCode, 254);
        EXPECT_TRUE(GadgetExists());
        EXPECT_EQ(Commands(), "");
    }

    // The rule cannot be written: the gadget is built all the same, and the run answers Failed.
    TEST_F(TessalyHidTest, EnableThatFailsAStepAnswersFailed)
    {
        SkipUnlessRoot();
        fs::remove_all(Root("/etc/udev"));
        const ChildResult result = RunAsRoot({"-ehu"});
        EXPECT_EQ(result.out, ResultDocument("Failed", 1, "\"previous\": false"));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(GadgetExists());
        EXPECT_EQ(Commands(), s_enableCommands);
    }

    // Only the first command of the fixed order runs.
    TEST_F(TessalyHidTest, OneCommandPerRun)
    {
        SkipUnlessRoot();
        ChildResult result = RunAsRoot({"-ehu", "-chu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"value\": false"));
        EXPECT_FALSE(GadgetExists());

        result = RunAsRoot({"-ehu", "-dhu"});
        EXPECT_EQ(result.out, ResultDocument("Success", 0, "\"previous\": false"));
        EXPECT_FALSE(GadgetExists());
        EXPECT_EQ(Commands(), "");
    }
}
