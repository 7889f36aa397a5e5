#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Device/Usb/HidOverUsbFixture.hpp"
#include "System/Device/Usb/HidOverUsbUnit.hpp"
#include "System/Device/Usb/HidReportKeyboard.hpp"
#include "System/Device/Usb/HidReportMouse.hpp"
#include "System/Device/Usb/HidReportTouchscreen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Device::Usb::HidOverUsb;
        namespace Helpers = System::Device::Usb::Helpers;
        namespace fs = std::filesystem;

        const std::string s_rule = "KERNEL==\"hidg*\", MODE=\"0666\"\n\n";
        const std::string s_unit = "[Unit]\n"
                                   "Description=Setup Orvia HID Gadget\n"
                                   "After=multi-user.target\n"
                                   "\n"
                                   "[Service]\n"
                                   "Type=oneshot\n"
                                   "ExecStart=/opt/tools/Tessaly -ehu\n"
                                   "RemainAfterExit=yes\n"
                                   "\n"
                                   "[Install]\n"
                                   "WantedBy=multi-user.target\n"
                                   "\n";
        const std::vector<std::string> s_enableCommands = {"modprobe libcomposite",
                                                           "udevadm control --reload-rules && udevadm trigger",
                                                           "systemctl enable orvia-hid-gadget.service"};

        template <std::size_t Size>
        std::string Bytes(const std::uint8_t (&descriptor)[Size])
        {
            return std::string(reinterpret_cast<const char*>(descriptor), Size);
        }

        class GadgetTest : public HidOverUsbTest
        {
        protected:
            std::string Rule() const { return m_root + "/etc/udev/rules.d/99-hidg.rules"; }
            std::string Unit() const { return m_root + "/etc/systemd/system/orvia-hid-gadget.service"; }
            void AddController(const std::string& name) const
            {
                fs::create_directory(m_root + "/sys/class/udc/" + name);
            }
        };

        TEST_F(GadgetTest, EnableBuildsTheGadgetBindsItAndInstallsTheRuleAndTheUnit)
        {
            AddController("dummy_udc.0");
            ASSERT_FALSE(HidOverUsb::IsEnabled());
            const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Enable()); });
            EXPECT_EQ(log, "");
            EXPECT_TRUE(HidOverUsb::IsEnabled());
            EXPECT_EQ(m_commands, s_enableCommands);

            const std::string g = Gadget();
            const std::vector<std::pair<std::string, std::string>> attributes = {
                {"idVendor", "0x1d6b"},
                {"idProduct", "0x0104"},
                {"bcdDevice", "0x0100"},
                {"bcdUSB", "0x0200"},
                {"strings/0x409/serialnumber", "00001"},
                {"strings/0x409/manufacturer", "Orvia"},
                {"strings/0x409/product", "Tarrow Composite HID"},
                {"configs/c.1/strings/0x409/configuration", "Keyboard + Mouse"},
                {"configs/c.1/MaxPower", "120"},
                {"functions/hid.usb1/protocol", "1"},
                {"functions/hid.usb1/subclass", "1"},
                {"functions/hid.usb1/report_length", "8"},
                {"functions/hid.usb1/report_desc", Bytes(System::Device::Keyboard::HIDKeyboard::s_reportMap)},
                {"functions/hid.usb2/protocol", "0"},
                {"functions/hid.usb2/subclass", "0"},
                {"functions/hid.usb2/report_length", "7"},
                {"functions/hid.usb2/report_desc", Bytes(System::Device::Mouse::HIDMouse::s_reportMap)},
                {"functions/hid.usb3/protocol", "0"},
                {"functions/hid.usb3/subclass", "0"},
                {"functions/hid.usb3/report_length", "9"},
                {"functions/hid.usb3/report_desc", Bytes(System::Device::Display::HidTouchscreen::s_reportMap)},
                {"UDC", "dummy_udc.0"},
            };
            for (const auto& [name, content] : attributes)
            {
                EXPECT_EQ(ReadFile(g + "/" + name), content) << name;
            }
            EXPECT_EQ(ReadFile(g + "/functions/hid.usb1/report_desc").size(), 39u);
            EXPECT_EQ(ReadFile(g + "/functions/hid.usb2/report_desc").size(), 80u);
            EXPECT_EQ(ReadFile(g + "/functions/hid.usb3/report_desc").size(), 103u);
            for (const char* index : {"1", "2", "3"})
            {
                EXPECT_EQ(fs::read_symlink(g + "/configs/c.1/hid.usb" + index),
                          fs::path(g + "/functions/hid.usb" + index));
            }
            const std::vector<std::string> tree = {
                "UDC", "bcdDevice", "bcdUSB", "configs/", "configs/c.1/", "configs/c.1/MaxPower",
                "configs/c.1/hid.usb1", "configs/c.1/hid.usb2", "configs/c.1/hid.usb3", "configs/c.1/strings/",
                "configs/c.1/strings/0x409/", "configs/c.1/strings/0x409/configuration", "functions/",
                "functions/hid.usb1/", "functions/hid.usb1/protocol", "functions/hid.usb1/report_desc",
                "functions/hid.usb1/report_length", "functions/hid.usb1/subclass", "functions/hid.usb2/",
                "functions/hid.usb2/protocol", "functions/hid.usb2/report_desc", "functions/hid.usb2/report_length",
                "functions/hid.usb2/subclass", "functions/hid.usb3/", "functions/hid.usb3/protocol",
                "functions/hid.usb3/report_desc", "functions/hid.usb3/report_length", "functions/hid.usb3/subclass",
                "idProduct", "idVendor", "strings/", "strings/0x409/", "strings/0x409/manufacturer",
                "strings/0x409/product", "strings/0x409/serialnumber"};
            EXPECT_EQ(List(g), tree);
            EXPECT_EQ(ReadFile(Rule()), s_rule);
            EXPECT_EQ(ReadFile(Rule()).size(), 30u);
            EXPECT_EQ(ReadFile(Unit()), s_unit);
        }

        TEST_F(GadgetTest, EnableOfAnEnabledGadgetChangesNothing)
        {
            // Also a partial tree: only the three folders are looked at, and nothing is repaired.
            CreateGadgetFolders();
            const std::vector<std::string> before = List(m_root);
            EXPECT_TRUE(HidOverUsb::Enable());
            EXPECT_TRUE(m_commands.empty());
            EXPECT_EQ(List(m_root), before);
        }

        TEST_F(GadgetTest, WithoutAControllerTheGadgetStaysUnbound)
        {
            for (const bool classFolder : {true, false})
            {
                SCOPED_TRACE(classFolder ? "empty controller folder" : "no controller folder");
                if (!classFolder)
                {
                    fs::remove_all(Gadget());
                    fs::remove(m_root + "/sys/class/udc");
                }
                const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Enable()); });
                EXPECT_EQ(log, "");
                EXPECT_TRUE(HidOverUsb::IsEnabled());
                EXPECT_FALSE(fs::exists(Gadget() + "/UDC"));
                EXPECT_EQ(ReadFile(Unit()), s_unit);
            }
        }

        TEST_F(GadgetTest, EnableStopsAtAFolderItCannotCreate)
        {
            struct Case
            {
                const char* blocker; // a file where a folder is needed, below the configfs root
                const char* message;
                const char* folder; // the folder named in the message, below the configfs root
                std::vector<std::string> written;
            };
            const std::vector<Case> cases = {
                {"usb_gadget", "Failed to create gadget directory: '", "usb_gadget/orviagadget", {}},
                {"usb_gadget/orviagadget/strings",
                 "Failed to create gadget strings directory: '",
                 "usb_gadget/orviagadget/strings/0x409",
                 {"bcdDevice", "bcdUSB", "idProduct", "idVendor", "strings"}},
                {"usb_gadget/orviagadget/configs",
                 "Failed to create gadget config directory: '",
                 "usb_gadget/orviagadget/configs/c.1/strings/0x409",
                 {"bcdDevice", "bcdUSB", "configs", "idProduct", "idVendor", "strings/", "strings/0x409/",
                  "strings/0x409/manufacturer", "strings/0x409/product", "strings/0x409/serialnumber"}},
            };
            const std::string configfs = m_root + "/sys/kernel/config/";
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.blocker);
                fs::remove_all(configfs + "usb_gadget");
                fs::create_directories(fs::path(configfs + entry.blocker).parent_path());
                WriteFile(configfs + entry.blocker, "");
                m_commands.clear();

                const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Enable()); });
                EXPECT_EQ(Messages(log), std::vector<std::string>{"Error: " + std::string(entry.message) + configfs +
                                                                  entry.folder + "'."});
                EXPECT_EQ(m_commands, std::vector<std::string>{"modprobe libcomposite"});
                if (fs::is_directory(Gadget()))
                {
                    EXPECT_EQ(List(Gadget()), entry.written) << "what was made before stays";
                }
                EXPECT_FALSE(fs::exists(Rule()));
                EXPECT_FALSE(fs::exists(Unit()));
            }
        }

        TEST_F(GadgetTest, AFailedWriteIsReportedAtTheEndAfterEveryLaterStep)
        {
            fs::create_directories(Gadget() + "/idProduct");
            const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Enable()); });
            EXPECT_EQ(Messages(log),
                      (std::vector<std::string>{"Error: Failed to open file '" + Gadget() + "/idProduct'.",
                                                "Error: Failed to enable HID over USB."}));
            EXPECT_EQ(m_commands, s_enableCommands);
            EXPECT_EQ(ReadFile(Gadget() + "/bcdUSB"), "0x0200");
            EXPECT_EQ(ReadFile(Gadget() + "/functions/hid.usb3/report_length"), "9");
            EXPECT_EQ(ReadFile(Rule()), s_rule);
            EXPECT_EQ(ReadFile(Unit()), s_unit);
            EXPECT_TRUE(HidOverUsb::IsEnabled());
        }

        TEST_F(GadgetTest, AFunctionThatCannotBeMadeIsSkipped)
        {
            // A dangling link where the second function's folder belongs: it cannot be created.
            fs::create_directories(Gadget() + "/functions");
            fs::create_symlink(m_root + "/nowhere", Gadget() + "/functions/hid.usb2");
            const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Enable()); });
            EXPECT_EQ(Messages(log), std::vector<std::string>{"Error: Failed to enable HID over USB."});
            EXPECT_FALSE(fs::exists(fs::symlink_status(Gadget() + "/configs/c.1/hid.usb2")));
            EXPECT_FALSE(fs::exists(m_root + "/nowhere"));
            EXPECT_EQ(ReadFile(Gadget() + "/functions/hid.usb3/protocol"), "0");
            EXPECT_TRUE(fs::is_symlink(Gadget() + "/configs/c.1/hid.usb3"));
            EXPECT_EQ(ReadFile(Unit()), s_unit);
        }

        TEST_F(GadgetTest, AnExistingLinkFailsItsFunctionButNotTheOthers)
        {
            fs::create_directories(Gadget() + "/configs/c.1");
            fs::create_symlink("elsewhere", Gadget() + "/configs/c.1/hid.usb1");
            const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Enable()); });
            EXPECT_EQ(Messages(log), std::vector<std::string>{"Error: Failed to enable HID over USB."});
            EXPECT_EQ(fs::read_symlink(Gadget() + "/configs/c.1/hid.usb1"), fs::path("elsewhere"));
            EXPECT_EQ(ReadFile(Gadget() + "/functions/hid.usb1/report_length"), "8");
            EXPECT_TRUE(fs::is_symlink(Gadget() + "/configs/c.1/hid.usb2"));
        }

        TEST_F(GadgetTest, IsEnabledNeedsAllThreeFolders)
        {
            struct Case
            {
                std::vector<const char*> folders;
                bool enabled;
            };
            const std::vector<Case> cases = {
                {{}, false},
                {{""}, false},
                {{"/strings/0x409"}, false},
                {{"/strings/0x409", "/configs/c.1"}, false},
                {{"/configs/c.1/strings/0x409"}, false},
                {{"/strings/0x409", "/configs/c.1/strings/0x409"}, true},
            };
            for (const Case& entry : cases)
            {
                fs::remove_all(Gadget());
                for (const char* folder : entry.folders)
                {
                    fs::create_directories(Gadget() + folder);
                }
                EXPECT_EQ(HidOverUsb::IsEnabled(), entry.enabled) << entry.folders.size() << " folders";
            }

            // Any kind of entry counts, and links are followed.
            fs::remove_all(Gadget());
            fs::create_directories(m_root + "/elsewhere/strings/0x409");
            fs::create_directories(m_root + "/elsewhere/configs/c.1");
            WriteFile(m_root + "/elsewhere/configs/c.1/strings", "");
            fs::create_symlink(m_root + "/elsewhere", Gadget());
            EXPECT_FALSE(HidOverUsb::IsEnabled()) << "strings below a file";
            fs::remove(m_root + "/elsewhere/configs/c.1/strings");
            fs::create_directories(m_root + "/elsewhere/configs/c.1/strings");
            WriteFile(m_root + "/elsewhere/configs/c.1/strings/0x409", "");
            EXPECT_TRUE(HidOverUsb::IsEnabled());
            fs::remove_all(m_root + "/elsewhere");
            EXPECT_FALSE(HidOverUsb::IsEnabled()) << "a dangling link";
            EXPECT_TRUE(m_commands.empty());
        }

        TEST_F(GadgetTest, DisableUnbindsAndRemovesEverything)
        {
            AddController("dummy_udc.0");
            ASSERT_TRUE(HidOverUsb::Enable());
            m_commands.clear();
            const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Disable()); });
            EXPECT_EQ(log, "");

            const std::string g = Gadget();
            EXPECT_EQ(m_commands, (std::vector<std::string>{"systemctl stop orvia-hid-gadget.service",
                                                            "systemctl disable orvia-hid-gadget.service",
                                                            "rmdir " + g + "/functions/hid.usb1",
                                                            "rmdir " + g + "/functions/hid.usb2",
                                                            "rmdir " + g + "/functions/hid.usb3",
                                                            "rmdir " + g + "/configs/c.1/strings/0x409",
                                                            "rmdir " + g + "/configs/c.1",
                                                            "rmdir " + g + "/strings/0x409",
                                                            "rmdir " + g}));
            EXPECT_EQ(ReadFile(g + "/UDC"), "");
            for (const char* index : {"1", "2", "3"})
            {
                EXPECT_FALSE(fs::exists(fs::symlink_status(g + "/configs/c.1/hid.usb" + index)));
                EXPECT_TRUE(fs::is_directory(g + "/functions/hid.usb" + index)) << "the link, never its target";
            }
            EXPECT_FALSE(fs::exists(Rule()));
            EXPECT_FALSE(fs::exists(Unit()));
            EXPECT_TRUE(fs::is_directory(m_root + "/etc/udev/rules.d"));
            EXPECT_TRUE(fs::is_directory(m_root + "/etc/systemd/system"));
        }

        TEST_F(GadgetTest, DisableWithoutTheGadgetLeavesEverythingAlone)
        {
            WriteFile(Rule(), s_rule);
            WriteFile(Unit(), s_unit);
            std::filesystem::create_directories(Gadget() + "/strings/0x409");
            const std::vector<std::string> before = List(m_root);
            EXPECT_TRUE(HidOverUsb::Disable());
            EXPECT_TRUE(m_commands.empty());
            EXPECT_EQ(List(m_root), before);
        }

        TEST_F(GadgetTest, DisableWithTheRuleAndTheUnitGoneSucceeds)
        {
            CreateGadgetFolders();
            EXPECT_TRUE(HidOverUsb::Disable());
            EXPECT_EQ(m_commands.size(), 9u);
            EXPECT_EQ(m_commands.back(), "rmdir " + Gadget());
        }

        TEST_F(GadgetTest, AFailedRemovalEndsTheRemovalBlock)
        {
            CreateGadgetFolders();
            // A folder that is not empty where the rule belongs: it cannot be removed.
            fs::create_directories(Rule() + "/inside");
            WriteFile(Unit(), s_unit);
            const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Disable()); });
            EXPECT_EQ(Messages(log), std::vector<std::string>{"Warning: Failed to remove directories."});
            EXPECT_EQ(ReadFile(Unit()), s_unit) << "the rest of the block is skipped";
            EXPECT_EQ(m_commands.size(), 5u) << "no folder of the gadget is removed";
        }

        TEST_F(GadgetTest, RemovingAFunctionAnswersWhetherItsLinkWasRemoved)
        {
            CreateGadgetFolders();
            fs::create_directories(Gadget() + "/functions/hid.usb2");
            fs::create_symlink(Gadget() + "/functions/hid.usb2", Gadget() + "/configs/c.1/hid.usb2");
            EXPECT_TRUE(Helpers::RemoveHidDevice(2));
            EXPECT_FALSE(fs::exists(fs::symlink_status(Gadget() + "/configs/c.1/hid.usb2")));
            EXPECT_FALSE(Helpers::RemoveHidDevice(2));
            EXPECT_EQ(m_commands, (std::vector<std::string>(2, "rmdir " + Gadget() + "/functions/hid.usb2")));

            // A link that cannot be examined is not removed; the folder is still tried.
            m_commands.clear();
            Host::SetRoot(m_root + "/" + std::string(300, 'r'));
            EXPECT_FALSE(Helpers::RemoveHidDevice(1));
            EXPECT_EQ(m_commands.size(), 1u);
        }

        TEST_F(GadgetTest, ACommandThatRaisesAnErrorFailsTheRemovalWithAWarning)
        {
            CreateGadgetFolders();
            fs::create_directories(Gadget() + "/functions/hid.usb1");
            fs::create_symlink(Gadget() + "/functions/hid.usb1", Gadget() + "/configs/c.1/hid.usb1");
            Host::SetCommandRunner([](const std::string& command) {
                if (command.starts_with("rmdir "))
                {
                    throw std::runtime_error("no shell");
                }
            });
            const std::string log = CaptureLog([] { EXPECT_FALSE(Helpers::RemoveHidDevice(1)); });
            EXPECT_EQ(Messages(log), std::vector<std::string>{"Warning: Failed to remove function: '" + Gadget() +
                                                              "/functions/hid.usb1'."});
            EXPECT_FALSE(fs::exists(fs::symlink_status(Gadget() + "/configs/c.1/hid.usb1")));

            const std::string disableLog = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Disable()); });
            EXPECT_EQ(Messages(disableLog).back(), "Warning: Failed to remove directories.");
        }

        TEST_F(GadgetTest, FolderNamesReachTheShellAsOneWord)
        {
            // The shell really runs the removals here. A root whose name the shell would read
            // as more than a path must still name only the folders to remove.
            const std::string hostile = m_workingFolder.GetPath() + "/it's $(touch pwned) `touch pwned`; touch pwned &";
            Host::SetRoot(hostile);
            Host::SetCommandRunner([this](const std::string& command) {
                m_commands.push_back(command);
                if (command.starts_with("rmdir "))
                {
                    [[maybe_unused]] const int status = std::system((command + " 2>/dev/null").c_str());
                }
            });
            const std::string gadget = hostile + "/sys/kernel/config/usb_gadget/orviagadget";
            fs::create_directories(gadget + "/strings/0x409");
            fs::create_directories(gadget + "/configs/c.1/strings/0x409");

            EXPECT_TRUE(HidOverUsb::Disable());
            // configfs removes the gadget folder with its default groups and attributes; here they
            // stay, and so does the folder.
            const std::vector<std::string> left = {"UDC", "configs/", "configs/c.1/", "configs/c.1/strings/",
                                                   "strings/"};
            EXPECT_EQ(List(gadget), left);
            EXPECT_FALSE(fs::exists(m_workingFolder.GetPath() + "/pwned"));
            EXPECT_FALSE(fs::exists(hostile + "/pwned"));
            EXPECT_EQ(m_commands.back(), "rmdir '" + m_workingFolder.GetPath() +
                                             "/it'\\''s $(touch pwned) `touch pwned`; touch pwned "
                                             "&/sys/kernel/config/usb_gadget/orviagadget'");
        }

        TEST_F(GadgetTest, WritesReplaceTheWholeContent)
        {
            const std::string path = m_root + "/attribute";
            WriteFile(path, "a longer earlier content");
            EXPECT_TRUE(Helpers::Write(path, "120"));
            EXPECT_EQ(ReadFile(path), "120");
            const std::uint8_t bytes[] = {0x00, 0xFF, 0x0A, 0x00};
            EXPECT_TRUE(Helpers::Write(path, bytes, sizeof(bytes)));
            EXPECT_EQ(ReadFile(path), std::string("\0\xFF\n\0", 4));
            EXPECT_TRUE(Helpers::Write(path, nullptr, 0));
            EXPECT_EQ(ReadFile(path), "");
        }

        TEST_F(GadgetTest, WriteFailuresAreReported)
        {
            const std::string missing = m_root + "/missing/attribute";
            const std::string full = m_root + "/full";
            // Every write to this device fails, as a value the kernel refuses does.
            fs::create_symlink("/dev/full", full);
            const std::string log = CaptureLog([&] {
                EXPECT_FALSE(Helpers::Write(missing, "0x1d6b"));
                EXPECT_FALSE(Helpers::Write(full, "0x1d6b"));
            });
            EXPECT_EQ(Messages(log),
                      (std::vector<std::string>{"Error: Failed to open file '" + missing + "'.",
                                                "Error: Failed to write content to file '" + full + "'."}));
        }

        TEST_F(GadgetTest, TheUnitStartsTheSetupToolBesideIt)
        {
            struct Case
            {
                const char* folder;
                const char* command;
            };
            const std::vector<Case> cases = {
                {"/opt/tools", "/opt/tools/Tessaly -ehu"},
                {"/opt/tools/", "/opt/tools/Tessaly -ehu"},
                {"/usr/local/lib/orvia-2.1+x86_64", "/usr/local/lib/orvia-2.1+x86_64/Tessaly -ehu"},
                // Only a folder whose name systemd would split, expand or end is quoted.
                {"/opt/my tools", "\"/opt/my tools/Tessaly\" -ehu"},
                {"/opt/100%h/$HOME", "\"/opt/100%%h/$HOME/Tessaly\" -ehu"},
                {"/opt/a\"b\\c'd", "\"/opt/a\\\"b\\\\c'd/Tessaly\" -ehu"},
                {"/opt/x\nExecStartPre=/bin/sh", "\"/opt/x\\x0aExecStartPre=/bin/sh/Tessaly\" -ehu"},
                {"/opt/t\xC3\xA4t", "\"/opt/t\\xc3\\xa4t/Tessaly\" -ehu"},
            };
            for (const Case& entry : cases)
            {
                const std::string unit = Helpers::MakeServiceUnit(entry.folder);
                std::string expected = s_unit;
                expected.replace(expected.find("/opt/tools/Tessaly -ehu"), 23, entry.command);
                EXPECT_EQ(unit, expected) << entry.folder;
            }
        }

        TEST(GadgetDeathTest, EnableNeedsTheApplicationForItsFolder)
        {
            GTEST_FLAG_SET(death_test_style, "threadsafe");
            const TempFolder folder;
            const auto previous = fs::current_path();
            fs::current_path(folder.GetPath());
            fs::create_directories(folder.GetPath() + "/etc/udev/rules.d");
            fs::create_directories(folder.GetPath() + "/etc/systemd/system");
            System::Device::Usb::HidOverUsbHost::SetRoot(folder.GetPath());
            System::Device::Usb::HidOverUsbHost::SetCommandRunner([](const std::string&) {});
            EXPECT_DEATH(HidOverUsb::Enable(),
                         LiteralPattern("Assertion: s_instance != nullptr\n\tMessage: Ilegal attempt to access a "
                                        "non-existent application instance."));
            System::Device::Usb::HidOverUsbHost::Reset();
            fs::current_path(previous);
        }
    }
}
