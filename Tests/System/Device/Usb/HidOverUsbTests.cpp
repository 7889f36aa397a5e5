/*
 * Drives the gadget's Enable, IsEnabled, NeedsDisable and Disable against a private root, through
 * the test host's hooks for commands, folder and link changes, refused writes and a change
 * observer. Each test first builds a state under m_root, such as a listed controller, a partial
 * tree, a blocking file, or an earlier rule or unit. It then calls Enable or Disable and compares
 * the logged messages, the recorded commands, the gadget's listing and the installed files with
 * the fixture's expectations. Interrupted runs are played by a forked child that exits from inside
 * a hook, just before a chosen change; the parent then checks that the next Enable finishes the
 * gadget or that Disable removes it.
 */
#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Device/Usb/HidOverUsbFixture.hpp"
#include "System/Device/Usb/HidReportKeyboard.hpp"
#include "System/Device/Usb/HidReportMouse.hpp"
#include "System/Device/Usb/HidReportTouchscreen.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Device::Usb::HidOverUsb;
        namespace fs = std::filesystem;

        // The fixture's expected rule text, command lists and finished tree, read once at start-up
        // so that every test compares against the same values.
        const std::string s_rule = HidOverUsbTest::RuleText();
        const std::vector<std::string> s_enableCommands = HidOverUsbTest::EnableCommands();
        const std::vector<std::string> s_disableCommands = HidOverUsbTest::DisableCommands();
        const std::vector<std::string> s_tree = HidOverUsbTest::FinishedTree();

        // Keeps all Size bytes of a report map, zero bytes included, because the
        // pointer-and-length constructor does not stop at a zero the way a C-string would; this
        // lets the string be compared with a report_desc attribute read back.
        template <std::size_t Size>
        std::string Bytes(const std::uint8_t (&descriptor)[Size])
        {
            return std::string(reinterpret_cast<const char*>(descriptor), Size);
        }

        // Adds to the fixture one check that several failure tests share.
        class GadgetTest : public HidOverUsbTest
        {
        protected:
            // Nothing Enable makes is left: no gadget folder, no rule, no unit.
            void ExpectNothingMade() const
            {
                EXPECT_FALSE(HidOverUsb::IsEnabled());
                // symlink_status makes a leftover link count as something made even when its
                // target is gone, which plain exists would miss.
                EXPECT_FALSE(fs::exists(fs::symlink_status(m_root + "/sys/kernel/config/usb_gadget")))
                    << "made by this Enable, so taken back too";
                EXPECT_FALSE(fs::exists(fs::symlink_status(Rule())));
                EXPECT_FALSE(fs::exists(fs::symlink_status(Unit())));
                // Only the four prepared folders may remain, so neither a half-written temporary
                // file nor the wants link of an enabled unit survived.
                EXPECT_EQ(List(m_root + "/etc"),
                          (std::vector<std::string>{"systemd/", "systemd/system/", "udev/", "udev/rules.d/"}))
                    << "no temporary file left behind, and the unit not enabled";
            }
        };

        TEST_F(GadgetTest, EnableBuildsTheGadgetBindsItAndInstallsTheRuleAndTheUnit)
        {
            // A listed controller, so the gadget is bound as the last step.
            AddController("dummy_udc.0");
            ASSERT_FALSE(HidOverUsb::IsEnabled());
            // Files written as root take their mode from the code, not from the umask.
            const mode_t umask = ::umask(0);
            // An empty log means Enable reported no Error and no Warning.
            const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Enable()); });
            ::umask(umask);
            EXPECT_EQ(log, "");
            EXPECT_TRUE(HidOverUsb::IsEnabled());
            // Compared as a whole list, so a missing, extra or reordered command fails the test.
            EXPECT_EQ(m_commands, s_enableCommands);

            const std::string g = Gadget();
            // Every attribute paired with the value it must show. The three HID functions differ
            // in protocol, subclass, report length and descriptor, and each descriptor is compared
            // byte for byte through Bytes.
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
                {"functions/hid.usb1/report_length", "9"},
                {"functions/hid.usb1/report_desc", Bytes(System::Device::Keyboard::HIDKeyboard::s_reportMap)},
                {"functions/hid.usb2/protocol", "0"},
                {"functions/hid.usb2/subclass", "0"},
                {"functions/hid.usb2/report_length", "8"},
                {"functions/hid.usb2/report_desc", Bytes(System::Device::Mouse::HIDMouse::s_reportMap)},
                {"functions/hid.usb3/protocol", "0"},
                {"functions/hid.usb3/subclass", "0"},
                {"functions/hid.usb3/report_length", "10"},
                {"functions/hid.usb3/report_desc", Bytes(System::Device::Display::HidTouchscreen::s_reportMap)},
                {"UDC", "dummy_udc.0"},
            };
            for (const auto& [name, content] : attributes)
            {
                // The attribute's name is streamed into the failure message, so a failure shows
                // which attribute differed.
                EXPECT_EQ(Shown(g + "/" + name), content) << name;
            }
            // The lengths of the three report maps, 39, 80 and 103 bytes, are also fixed by
            // number, so a changed map shows up here as well as in the comparison above.
            EXPECT_EQ(ReadFile(g + "/functions/hid.usb1/report_desc").size(), 39u);
            EXPECT_EQ(ReadFile(g + "/functions/hid.usb2/report_desc").size(), 80u);
            EXPECT_EQ(ReadFile(g + "/functions/hid.usb3/report_desc").size(), 103u);
            for (const char* index : {"1", "2", "3"})
            {
                // Each function is linked into configuration c.1 by its absolute path under the
                // root.
                EXPECT_EQ(fs::read_symlink(g + "/configs/c.1/hid.usb" + index),
                          fs::path(g + "/functions/hid.usb" + index));
            }
            // The whole listing must equal the finished tree, so an extra file or folder fails the
            // test as surely as a missing one.
            EXPECT_EQ(List(g), s_tree);
            EXPECT_EQ(ReadFile(Rule()), s_rule);
            EXPECT_EQ(ReadFile(Rule()).size(), 30u);
            EXPECT_EQ(ReadFile(Unit()), ExpectedUnit());
            // With the umask at 0, a 0644 mode can only have come from the code that writes the
            // files.
            EXPECT_EQ(Mode(Rule()), 0644u);
            EXPECT_EQ(Mode(Unit()), 0644u);
            EXPECT_EQ(List(m_root + "/etc"), InstalledEtc());
            // The expected target is the unrooted path of the unit, the form in which the command
            // writes it, rather than a path under m_root.
            EXPECT_EQ(fs::read_symlink(WantsLink()), "/etc/systemd/system/orvia-hid-gadget.service")
                << "enabled by systemctl";
        }

        // A finished gadget needs no Enable. Enable of one whose rule or unit was removed by hand
        // writes that file again, and only that one, and runs the commands; the host keeps its
        // device.
        TEST_F(GadgetTest, EnableOfAFinishedGadgetOnlyRestoresARemovedRuleOrUnit)
        {
            AddController("dummy_udc.0");
            ASSERT_TRUE(HidOverUsb::Enable());
            EXPECT_TRUE(HidOverUsb::IsEnabled());
            // Each of the two files is removed in turn from an otherwise finished gadget; losing
            // either one is enough to turn IsEnabled false.
            for (const std::string& file : {Rule(), Unit()})
            {
                SCOPED_TRACE(file);
                fs::remove(file);
                EXPECT_FALSE(HidOverUsb::IsEnabled());
                m_commands.clear();
                m_changes.clear();
                // m_changes is cleared first, so it holds only this Enable's changes, each
                // recorded as its kind followed by its path without the root.
                RecordChanges();
                EXPECT_TRUE(HidOverUsb::Enable());
                // Only modprobe, the rename of the missing file into place, and the udev and
                // systemctl commands: no folder, no attribute write and no write to the controller
                // attribute, so the bound gadget is left alone.
                EXPECT_EQ(m_changes,
                          (std::vector<std::string>{"run modprobe libcomposite", "rename " + file.substr(m_root.size()),
                                                    "run udevadm control --reload-rules", "run udevadm trigger",
                                                    "run systemctl enable orvia-hid-gadget.service"}));
                EXPECT_EQ(m_commands, s_enableCommands);
                EXPECT_EQ(List(Gadget()), s_tree);
                EXPECT_EQ(ReadFile(Gadget() + "/UDC"), "dummy_udc.0");
                EXPECT_EQ(ReadFile(Rule()), s_rule);
                EXPECT_EQ(ReadFile(Unit()), ExpectedUnit());
                EXPECT_TRUE(HidOverUsb::IsEnabled());
            }
        }

        TEST_F(GadgetTest, WithoutAControllerTheGadgetStaysUnbound)
        {
            // In the first pass no controller is listed, though the class folder exists; in the
            // second pass that folder is gone entirely.
            for (const bool classFolder : {true, false})
            {
                SCOPED_TRACE(classFolder ? "empty controller folder" : "no controller folder");
                if (!classFolder)
                {
                    // The gadget made by the first pass is removed, so the second Enable builds it
                    // anew rather than finding it finished.
                    fs::remove_all(Gadget());
                    fs::remove(m_root + "/sys/class/udc");
                }
                const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Enable()); });
                EXPECT_EQ(log, "");
                // Binding is not needed for the answer: with no controller, a gadget whose tree,
                // rule and unit are all in place counts as enabled.
                EXPECT_TRUE(HidOverUsb::IsEnabled()) << "the tree, the rule and the unit finish it";
                EXPECT_EQ(ReadFile(Gadget() + "/UDC"), "\n") << "configfs shows an unbound gadget so";
                EXPECT_EQ(ReadFile(Unit()), ExpectedUnit());
            }
        }

        // The first step of the gadget that fails ends Enable, and everything it made goes again,
        // newest first: the next Check answers false and the next Enable starts clean.
        TEST_F(GadgetTest, AFailedStepTakesBackWhatEnableMade)
        {
            AddController("dummy_udc.0");
            const std::string g = Gadget();
            // One fault per case, with the messages it must produce before the closing failure
            // line.
            struct Case
            {
                const char* what;
                std::function<void()> fault;
                std::vector<std::string> messages;
                // Binding is the last step: a refused one comes after the commands, and the
                // unit that this Enable enabled is disabled again.
                bool afterCommands = false;
            };
            // Each case refuses a single attribute write with an error number, and the message
            // carries that number's system text. The identity and descriptor refusals come before
            // any command; the controller refusal comes last.
            const std::vector<Case> cases = {
                {"a busy controller",
                 [&] { Refuse(g + "/UDC", EBUSY); },
                 {"Error: Failed to write content to file '" + g + "/UDC': Device or resource busy."},
                 true},
                {"a refused identity",
                 [&] { Refuse(g + "/idProduct", EINVAL); },
                 {"Error: Failed to write content to file '" + g + "/idProduct': Invalid argument."}},
                {"a refused descriptor",
                 [&] { Refuse(g + "/functions/hid.usb2/report_desc", EINVAL); },
                 {"Error: Failed to write content to file '" + g +
                  "/functions/hid.usb2/report_desc': Invalid argument."}},
            };
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.what);
                // Each case starts with no gadget and an empty command record.
                fs::remove_all(m_root + "/sys/kernel/config/usb_gadget");
                m_commands.clear();
                entry.fault();
                const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Enable()); });
                std::vector<std::string> messages = entry.messages;
                messages.push_back("Error: Failed to enable HID over USB.");
                EXPECT_EQ(Messages(log), messages);
                // A refusal during the build stops Enable right after modprobe. A refused bind
                // comes after every enable command, and is followed by the disable command that
                // takes back the unit's enabling.
                std::vector<std::string> commands = {"modprobe libcomposite"};
                if (entry.afterCommands)
                {
                    commands = s_enableCommands;
                    commands.push_back("systemctl disable orvia-hid-gadget.service");
                }
                EXPECT_EQ(m_commands, commands);
                // The case's refusal is replaced by the configfs-like one, so the fault does not
                // carry into the clean Enable below.
                Host::SetWriteRefusal(RefuseLikeConfigfs);
                ExpectNothingMade();

                m_commands.clear();
                EXPECT_TRUE(HidOverUsb::Enable()) << "the next Enable starts clean";
                EXPECT_EQ(List(g), s_tree);
                EXPECT_EQ(m_commands, s_enableCommands);
                // Disable removes the rule and the unit as well as the gadget, so the next case
                // starts from nothing.
                ASSERT_TRUE(HidOverUsb::Disable());
            }
        }

        TEST_F(GadgetTest, ARuleAndAUnitThatWereThereStayAsTheyWere)
        {
            // A rule is already installed, and the unit's folder is removed so the unit cannot be
            // written and Enable must fail.
            WriteFile(Rule(), "# an earlier rule\n");
            fs::remove(m_root + "/etc/systemd/system");
            EXPECT_FALSE(HidOverUsb::Enable());
            EXPECT_EQ(ReadFile(Rule()), "# an earlier rule\n");
            // rules.d holds only the earlier rule: the new rule, which was written under no name,
            // left no file behind.
            EXPECT_EQ(List(m_root + "/etc/udev"), (std::vector<std::string>{"rules.d/", "rules.d/99-hidg.rules"}));
            EXPECT_FALSE(HidOverUsb::IsEnabled());
        }

        // The rule and the unit have no name until they take their targets' places: while the
        // unit is written the rule, written already, shows in no folder, and a run that ends
        // there, refused or killed, leaves the earlier rule and nothing else.
        TEST_F(GadgetTest, TheRuleAndTheUnitHaveNoNameUntilTheyAreInPlace)
        {
            WriteFile(Rule(), "# an earlier rule\n");
            const std::vector<std::string> before = List(m_root + "/etc");
            ASSERT_EQ(before, (std::vector<std::string>{"systemd/", "systemd/system/", "udev/", "udev/rules.d/",
                                                        "udev/rules.d/99-hidg.rules"}));
            std::vector<std::string> whileWriting;
            // Installs a refusal that passes every other path to the configfs-like check. For the
            // unit it either ends the process with status 42, or takes a snapshot of /etc and
            // refuses with EROFS.
            const auto refuseUnit = [&](bool kill) {
                Host::SetWriteRefusal([&, kill](const std::string& path, std::string_view bytes) {
                    if (path != Unit())
                    {
                        return RefuseLikeConfigfs(path, bytes);
                    }
                    if (kill)
                    {
                        ::_exit(42);
                    }
                    // The snapshot is taken while the unit's write is under way; being equal to
                    // the earlier listing, it shows that the new rule, already written, does not
                    // yet appear in any folder.
                    whileWriting = List(m_root + "/etc");
                    return EROFS;
                });
            };

            refuseUnit(false);
            const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Enable()); });
            // The refused write, the unit left not enabled, and then the overall failure, in that
            // order.
            EXPECT_EQ(Messages(log),
                      (std::vector<std::string>{"Error: Failed to write content to file '" + Unit() +
                                                    "': Read-only file system.",
                                                "Error: The unit 'orvia-hid-gadget.service' is not enabled: the "
                                                "gadget will not come back after a reboot.",
                                                "Error: Failed to enable HID over USB."}));
            EXPECT_EQ(whileWriting, before);
            EXPECT_EQ(List(m_root + "/etc"), before);
            EXPECT_EQ(ReadFile(Rule()), "# an earlier rule\n");

            // The kill happens in a forked child, so _exit ends only that child, skipping
            // destructors and exit handlers as a killed process would; the parent's state stays
            // usable.
            const pid_t child = ::fork();
            if (child == 0)
            {
                refuseUnit(true);
                HidOverUsb::Enable();
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // Status 42 proves that the child reached the unit's write and did not end some other
            // way.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "killed while writing the unit";
            EXPECT_EQ(List(m_root + "/etc"), before);
            EXPECT_EQ(ReadFile(Rule()), "# an earlier rule\n");
        }

        TEST_F(GadgetTest, EnableStopsAtAFolderItCannotCreate)
        {
            struct Case
            {
                // Case fields: the blocker is an empty file placed where Enable needs a folder.
                const char* blocker; // a file where a folder is needed, below the configfs root
                const char* message;
                const char* folder; // the folder named in the message, below the configfs root
            };
            // For the c.1 blocker, the message names the strings folder beneath it, which is the
            // first folder Enable makes there.
            const std::vector<Case> cases = {
                {"usb_gadget", "Failed to create gadget directory: '", "usb_gadget/orviagadget"},
                {"usb_gadget/orviagadget/strings/0x409", "Failed to create gadget strings directory: '",
                 "usb_gadget/orviagadget/strings/0x409"},
                {"usb_gadget/orviagadget/configs/c.1", "Failed to create gadget config directory: '",
                 "usb_gadget/orviagadget/configs/c.1/strings/0x409"},
                {"usb_gadget/orviagadget/functions/hid.usb2", "Failed to create gadget function directory: '",
                 "usb_gadget/orviagadget/functions/hid.usb2"},
            };
            const std::string configfs = m_root + "/sys/kernel/config/";
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.blocker);
                fs::remove_all(configfs + "usb_gadget");
                std::vector<std::string> left; // what was there before Enable
                // For every blocker except usb_gadget itself, a gadget is built first. The
                // expected leftover listing is that gadget's listing plus the blocker's path
                // relative to the gadget folder (for example strings/0x409), sorted to match.
                if (std::string(entry.blocker) != "usb_gadget")
                {
                    CreateGadget();
                    left = List(Gadget());
                    left.push_back(std::string(entry.blocker).substr(std::string("usb_gadget/orviagadget/").size()));
                    std::sort(left.begin(), left.end());
                }
                WriteFile(configfs + entry.blocker, "");
                m_commands.clear();

                const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Enable()); });
                EXPECT_EQ(Messages(log),
                          (std::vector<std::string>{"Error: " + std::string(entry.message) + configfs + entry.folder +
                                                        "'.",
                                                    "Error: Failed to enable HID over USB."}));
                // Enable stops at the folder, before the rule, the unit or any command but
                // modprobe.
                EXPECT_EQ(m_commands, std::vector<std::string>{"modprobe libcomposite"});
                // When usb_gadget is the blocker there is no gadget folder, so the listing is
                // checked only in the other cases.
                if (fs::is_directory(Gadget()))
                {
                    // configfs keeps the attributes of a folder that stays.
                    EXPECT_EQ(List(Gadget()), left) << "the folders Enable made are gone";
                }
                EXPECT_FALSE(HidOverUsb::IsEnabled());
                EXPECT_FALSE(fs::exists(Rule()));
                EXPECT_FALSE(fs::exists(Unit()));
            }
        }

        TEST_F(GadgetTest, ALinkThatIsInTheWayFailsEnableAndStays)
        {
            CreateGadgetFolders();
            // A relative link stands where Enable links hid.usb1 into the configuration.
            fs::create_symlink("elsewhere", Gadget() + "/configs/c.1/hid.usb1");
            const std::string link = Gadget() + "/configs/c.1/hid.usb1";
            const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Enable()); });
            EXPECT_EQ(Messages(log),
                      (std::vector<std::string>{"Error: Failed to link '" + link + "' to '" + Gadget() +
                                                    "/functions/hid.usb1': File exists.",
                                                "Error: Failed to enable HID over USB."}));
            // The link in the way is left exactly as it was, still pointing at its own target.
            EXPECT_EQ(fs::read_symlink(link), fs::path("elsewhere"));
            EXPECT_FALSE(fs::exists(Gadget() + "/functions/hid.usb1"));
            EXPECT_FALSE(HidOverUsb::IsEnabled());
        }

        TEST_F(GadgetTest, AGadgetFolderThatIsALinkIsNotWrittenInto)
        {
            // Enable: the link's target gets nothing.
            const std::string elsewhere = m_root + "/elsewhere";
            fs::create_directories(elsewhere);
            fs::create_directories(m_root + "/sys/kernel/config/usb_gadget");
            // The gadget's path is a link to a real folder outside configfs.
            fs::create_symlink(elsewhere, Gadget());
            EXPECT_FALSE(HidOverUsb::Enable());
            EXPECT_TRUE(fs::is_empty(elsewhere));
            EXPECT_TRUE(fs::is_symlink(Gadget()));

            // Disable: the target of the link, enabled as far as the folders go, keeps everything.
            fs::create_directories(elsewhere + "/strings/0x409");
            fs::create_directories(elsewhere + "/configs/c.1/strings/0x409");
            WriteFile(elsewhere + "/UDC", "dummy_udc.0");
            const std::vector<std::string> before = List(elsewhere);
            const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Disable()); });
            // The first message names the gadget path as not a folder; the target keeps both its
            // listing and its controller value.
            EXPECT_EQ(Messages(log).front(),
                      "Error: Failed to remove folder '" + Gadget() + "': Not a directory.");
            EXPECT_EQ(List(elsewhere), before);
            EXPECT_EQ(ReadFile(elsewhere + "/UDC"), "dummy_udc.0");
        }

        TEST_F(GadgetTest, DisableNeverEmptiesTheTargetOfALinkedController)
        {
            CreateGadgetFolders();
            fs::remove(Gadget() + "/UDC");
            WriteFile(m_root + "/precious", "keep");
            // The controller attribute is replaced by a link to an ordinary file outside the
            // gadget.
            fs::create_symlink(m_root + "/precious", Gadget() + "/UDC");
            EXPECT_FALSE(HidOverUsb::Disable());
            // The file the link points at keeps its bytes, so the unbind write did not reach it
            // through the link.
            EXPECT_EQ(ReadFile(m_root + "/precious"), "keep");
        }

        // A gadget is enabled only when everything an Enable makes is there; the next Enable
        // finishes one that is not, in place, back to the exact tree.
        TEST_F(GadgetTest, EnableFinishesWhateverDiffers)
        {
            AddController("dummy_udc.0");
            const std::string g = Gadget();
            struct Case
            {
                const char* what;
                std::function<void()> fault;
                // The writes to the controller attribute that finishing takes.
                std::vector<std::string> bindings;
            };
            // Each case breaks one part of a finished, bound gadget. A changed value is rewritten
            // between an unbind ("\n") and a bind, while a missing link or function, whose removal
            // already unbound the gadget, needs only the bind.
            const std::vector<Case> cases = {
                {"unbound", [&] { WriteFile(g + "/UDC", "\n"); }, {"dummy_udc.0"}},
                // The values an earlier build wrote: the function is freed from the bound
                // configuration before it takes a new value, and bound again last.
                {"an earlier report length",
                 [&] { WriteFile(g + "/functions/hid.usb1/report_length", "8\n"); },
                 {"\n", "dummy_udc.0"}},
                {"a string of another value",
                 [&] { WriteFile(g + "/strings/0x409/product", "Other\n"); },
                 {"\n", "dummy_udc.0"}},
                // Removing a link unbinds the gadget in configfs.
                {"a link missing",
                 [&] { ASSERT_EQ(UnlinkLikeConfigfs(g + "/configs/c.1/hid.usb3"), 0); },
                 {"dummy_udc.0"}},
                {"a function missing",
                 [&] {
                     // The link goes before its function folder.
                     ASSERT_EQ(UnlinkLikeConfigfs(g + "/configs/c.1/hid.usb2"), 0);
                     ASSERT_EQ(RemoveLikeConfigfs(g + "/functions/hid.usb2"), 0);
                 },
                 {"dummy_udc.0"}},
                {"the configuration's strings missing",
                 [&] { ASSERT_EQ(RemoveLikeConfigfs(g + "/configs/c.1/strings/0x409"), 0); },
                 {"\n", "dummy_udc.0"}},
                // The gadget is whole and bound: only the files and the commands are done again.
                {"the rule missing", [&] { fs::remove(Rule()); }, {}},
                {"a rule anyone may change", [&] { fs::permissions(Rule(), fs::perms::all); }, {}},
                {"a unit of another program",
                 [&] { WriteFile(Unit(), "[Unit]\nDescription=Setup Orvia HID Gadget\nExecStart=/gone -ehu\n"); },
                 {}},
                {"the unit not enabled", [&] { fs::remove(WantsLink()); }, {}},
                {"a link in place of the unit",
                 [&] {
                     fs::rename(Unit(), m_root + "/unit");
                     fs::create_symlink(m_root + "/unit", Unit());
                 },
                 {}},
            };
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.what);
                // Every case starts from a gadget that Enable finished, so the single fault is the
                // only thing out of place and is enough to make IsEnabled false.
                ASSERT_TRUE(HidOverUsb::Enable());
                ASSERT_TRUE(HidOverUsb::IsEnabled());
                entry.fault();
                EXPECT_FALSE(HidOverUsb::IsEnabled());

                std::vector<std::string> bindings;
                // Records the bytes of every change to the controller attribute; the observer is
                // called before each change is made.
                Host::SetChangeObserver([&](const Host::Change& change) {
                    if (change.path == g + "/UDC")
                    {
                        bindings.push_back(change.bytes);
                    }
                });
                m_commands.clear();
                const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Enable()); });
                EXPECT_EQ(log, "");
                // Checks that unbinding and binding happen only where the case needs them, and in
                // that order.
                EXPECT_EQ(bindings, entry.bindings);
                EXPECT_EQ(m_commands, s_enableCommands);
                EXPECT_TRUE(HidOverUsb::IsEnabled());
                EXPECT_EQ(List(g), s_tree);
                EXPECT_EQ(Shown(g + "/functions/hid.usb1/report_length"), "9");
                EXPECT_EQ(Shown(g + "/strings/0x409/product"), "Tarrow Composite HID");
                EXPECT_EQ(ReadFile(g + "/UDC"), "dummy_udc.0");
                EXPECT_FALSE(fs::is_symlink(Unit()));
                EXPECT_EQ(ReadFile(Unit()), ExpectedUnit());
                EXPECT_EQ(ReadFile(Rule()), s_rule);
                EXPECT_EQ(Mode(Rule()), 0644u);
                EXPECT_EQ(List(m_root + "/etc"), InstalledEtc());
                // The observer holds a reference to this pass's bindings, which ends with the
                // pass, so it is cleared first.
                Host::SetChangeObserver(nullptr);
            }
        }

        // Whichever change an Enable was stopped before (killed by a signal, a power cut, or
        // another run that ends it), Check answers false; the next Enable finishes the gadget,
        // and Disable instead removes all of it. Without a controller to bind, enabling the unit
        // is the last change.
        TEST_F(GadgetTest, EveryInterruptedEnableIsFinishedOrRemoved)
        {
            const std::string g = Gadget();
            // Empties the gadget and /etc and makes again only the rules and unit folders that
            // Enable writes into.
            const auto reset = [&] {
                fs::remove_all(m_root + "/sys/kernel/config/usb_gadget");
                fs::remove_all(m_root + "/etc");
                fs::create_directories(m_root + "/etc/udev/rules.d");
                fs::create_directories(m_root + "/etc/systemd/system");
            };
            constexpr int stopped = 42;
            // An Enable in a child process that ends, as a killed one does, right before change `k`.
            const auto stopBefore = [&](std::size_t k) {
                const pid_t child = ::fork();
                if (child == 0)
                {
                    std::size_t count = 0;
                    Host::SetChangeObserver([&](const Host::Change&) {
                        if (count++ == k)
                        {
                            ::_exit(stopped);
                        }
                    });
                    HidOverUsb::Enable();
                    ::_exit(0);
                }
                int status = 0;
                ::waitpid(child, &status, 0);
                return WIFEXITED(status) && WEXITSTATUS(status) == stopped;
            };
            // The second pass removes the controller listed in the first.
            for (const bool controller : {true, false})
            {
                SCOPED_TRACE(controller ? "a controller listed" : "no controller listed");
                if (controller)
                {
                    AddController("dummy_udc.0");
                }
                else
                {
                    fs::remove(m_root + "/sys/class/udc/dummy_udc.0");
                }
                // Every change of a whole Enable, in order: binding comes after the commands.
                reset();
                // A complete recorded Enable gives every change, in order, so each can serve as a
                // stopping point.
                m_changes.clear();
                RecordChanges();
                ASSERT_TRUE(HidOverUsb::Enable());
                const std::vector<std::string> changes = m_changes;
                Host::SetChangeObserver(nullptr);
                // The three commands come last, followed by the bind when a controller is listed.
                std::vector<std::string> last = {"run udevadm control --reload-rules", "run udevadm trigger",
                                                 "run systemctl enable orvia-hid-gadget.service"};
                if (controller)
                {
                    last.push_back("write /sys/kernel/config/usb_gadget/orviagadget/UDC");
                }
                // Guards the subtraction below, which would run past the start of the list if
                // changes were shorter than last.
                ASSERT_GE(changes.size(), last.size());
                EXPECT_EQ(std::vector<std::string>(changes.end() - static_cast<std::ptrdiff_t>(last.size()),
                                                   changes.end()),
                          last);

                // Without a controller only the commands follow a complete tree: a run stopped
                // earlier leaves an incomplete one, as with a controller.
                const std::size_t first = controller ? 0 : changes.size() - last.size();
                for (std::size_t k = first; k < changes.size(); ++k)
                {
                    SCOPED_TRACE("stopped before " + changes[k]);
                    // Every stopping point is tested twice, once finished by Enable and once
                    // removed by Disable.
                    for (const bool finish : {true, false})
                    {
                        reset();
                        ASSERT_TRUE(stopBefore(k));
                        EXPECT_FALSE(HidOverUsb::IsEnabled());
                        m_commands.clear();
                        std::string log;
                        if (finish)
                        {
                            log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Enable()); });
                            EXPECT_TRUE(HidOverUsb::IsEnabled());
                            EXPECT_EQ(List(g), s_tree);
                            EXPECT_EQ(ReadFile(g + "/functions/hid.usb3/report_desc"),
                                      Bytes(System::Device::Display::HidTouchscreen::s_reportMap));
                            // configfs shows an unbound gadget's controller attribute as a lone
                            // line feed.
                            EXPECT_EQ(ReadFile(g + "/UDC"), controller ? "dummy_udc.0" : "\n");
                            EXPECT_EQ(m_commands, s_enableCommands);
                            EXPECT_EQ(List(m_root + "/etc"), InstalledEtc());
                            EXPECT_EQ(ReadFile(Rule()), s_rule);
                            EXPECT_EQ(ReadFile(Unit()), ExpectedUnit());
                        }
                        else
                        {
                            log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Disable()); });
                            // After Disable nothing is left that would need another Disable.
                            EXPECT_FALSE(HidOverUsb::NeedsDisable());
                            EXPECT_FALSE(fs::exists(fs::symlink_status(g)));
                            EXPECT_EQ(List(m_root + "/etc"), (std::vector<std::string>{"systemd/", "systemd/system/",
                                                                                        "udev/", "udev/rules.d/"}));
                        }
                        EXPECT_EQ(log, "");
                    }
                }
            }
        }

        TEST_F(GadgetTest, DisableUnbindsAndRemovesEverything)
        {
            AddController("dummy_udc.0");
            ASSERT_TRUE(HidOverUsb::Enable());
            m_commands.clear();
            const std::string g = Gadget();
            // What the controller attribute holds while each folder goes.
            std::vector<std::pair<std::string, std::string>> removals;
            RecordChanges();
            // Records, for each folder removed, its path relative to the gadget and what the
            // controller attribute held at that moment, then removes the folder as configfs would.
            Host::SetFolderRemover([&](const std::string& folder) {
                // The relative path is empty for the gadget folder itself.
                removals.emplace_back(folder.substr(g.size()), ReadFile(g + "/UDC"));
                return RemoveLikeConfigfs(folder);
            });
            const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Disable()); });
            EXPECT_EQ(log, "");

            EXPECT_EQ(m_commands, s_disableCommands);
            // A line feed unbinds: configfs stores nothing for an empty write.
            EXPECT_EQ(removals, (std::vector<std::pair<std::string, std::string>>{
                                    {"/functions/hid.usb1", "\n"},
                                    {"/functions/hid.usb2", "\n"},
                                    {"/functions/hid.usb3", "\n"},
                                    {"/configs/c.1/strings/0x409", "\n"},
                                    {"/configs/c.1", "\n"},
                                    {"/strings/0x409", "\n"},
                                    {"", "\n"}}));
            // Exactly one write to the controller attribute: the unbind.
            EXPECT_EQ(std::count(m_changes.begin(), m_changes.end(),
                                 "write /sys/kernel/config/usb_gadget/orviagadget/UDC"),
                      1);
            EXPECT_FALSE(fs::exists(fs::symlink_status(g)));
            EXPECT_FALSE(HidOverUsb::IsEnabled());
            EXPECT_FALSE(fs::exists(Rule()));
            EXPECT_FALSE(fs::exists(Unit()));
            EXPECT_EQ(List(m_root + "/etc"),
                      (std::vector<std::string>{"systemd/", "systemd/system/", "udev/", "udev/rules.d/"}))
                << "the unit disabled";
        }

        // configfs refuses to unbind an unbound gadget (ENODEV): Disable writes to the controller
        // attribute only when it names a controller.
        TEST_F(GadgetTest, DisableOfAnUnboundGadgetWritesNothingToItsController)
        {
            // No controller is listed, so this Enable leaves the gadget unbound.
            ASSERT_TRUE(HidOverUsb::Enable());
            ASSERT_EQ(ReadFile(Gadget() + "/UDC"), "\n");
            RecordChanges();
            const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Disable()); });
            EXPECT_EQ(log, "");
            // No write of any kind, not only none to the controller attribute.
            EXPECT_EQ(std::count_if(m_changes.begin(), m_changes.end(),
                                    [](const std::string& change) { return change.starts_with("write "); }),
                      0);
            EXPECT_FALSE(fs::exists(Gadget()));
        }

        TEST_F(GadgetTest, DisableWithNothingThereChangesNothing)
        {
            // Only an empty usb_gadget folder exists, so there is no gadget, no rule and no unit
            // to remove.
            fs::create_directories(m_root + "/sys/kernel/config/usb_gadget");
            EXPECT_FALSE(HidOverUsb::NeedsDisable());
            const std::vector<std::string> before = List(m_root);
            EXPECT_TRUE(HidOverUsb::Disable());
            EXPECT_TRUE(m_commands.empty());
            // The whole root is listed, so any file made or removed anywhere would show.
            EXPECT_EQ(List(m_root), before);
        }

        // What an interrupted Enable left is removed; only a unit that is there is stopped and
        // disabled.
        TEST_F(GadgetTest, DisableRemovesAPartialGadget)
        {
            // Only the folders, with no rule and no unit: NeedsDisable holds, yet Disable runs no
            // command.
            CreateGadgetFolders();
            EXPECT_FALSE(HidOverUsb::IsEnabled());
            EXPECT_TRUE(HidOverUsb::NeedsDisable());
            const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Disable()); });
            EXPECT_EQ(log, "");
            EXPECT_TRUE(m_commands.empty());
            EXPECT_FALSE(fs::exists(Gadget()));

            // With a unit present, the same Disable stops and disables it.
            WriteFile(Unit(), ExpectedUnit());
            EXPECT_TRUE(HidOverUsb::NeedsDisable());
            EXPECT_TRUE(HidOverUsb::Disable());
            EXPECT_EQ(m_commands, s_disableCommands);
            EXPECT_FALSE(fs::exists(Unit()));
        }

        // Every removal is tried and checked; what could not be removed is named, and Disable
        // answers false.
        TEST_F(GadgetTest, WhatCannotBeRemovedFailsDisable)
        {
            const std::string g = Gadget();
            struct Case
            {
                const char* what;
                std::function<void()> fault;
                std::vector<std::string> messages;
                // Whether the gadget folder is still there after the failed Disable.
                bool gadgetLeft;
            };
            // A leftover folder with a file in a function folder fails that function's removal
            // and, after it, the gadget's. A folder where the rule belongs fails only the rule's
            // removal. Real rmdir, which leaves attribute files in place, fails every folder.
            const std::vector<Case> cases = {
                {"a function folder that is not empty",
                 [&] {
                     fs::create_directories(g + "/functions/hid.usb1/extra");
                     WriteFile(g + "/functions/hid.usb1/extra/file", "");
                 },
                 {"Error: Failed to remove folder '" + g + "/functions/hid.usb1': Directory not empty.",
                  "Error: Failed to remove folder '" + g + "': Directory not empty."},
                 true},
                {"a folder where the rule belongs",
                 [&] { fs::remove(Rule()); fs::create_directories(Rule() + "/inside"); },
                 {"Error: Failed to remove '" + Rule() + "': Is a directory."},
                 false},
                // rmdir(2) on a file system that, unlike configfs, keeps the attribute files.
                {"attribute files that stay",
                 [&] { Host::SetFolderRemover(nullptr); },
                 {"Error: Failed to remove folder '" + g + "/functions/hid.usb1': Directory not empty.",
                  "Error: Failed to remove folder '" + g + "/functions/hid.usb2': Directory not empty.",
                  "Error: Failed to remove folder '" + g + "/functions/hid.usb3': Directory not empty.",
                  "Error: Failed to remove folder '" + g + "/configs/c.1/strings/0x409': Directory not empty.",
                  "Error: Failed to remove folder '" + g + "/configs/c.1': Directory not empty.",
                  "Error: Failed to remove folder '" + g + "/strings/0x409': Directory not empty.",
                  "Error: Failed to remove folder '" + g + "': Directory not empty."},
                 true},
            };
            AddController("dummy_udc.0");
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.what);
                fs::remove_all(m_root + "/sys/kernel/config/usb_gadget");
                // remove_all clears the folder that the second case leaves where the rule belongs.
                fs::remove_all(Rule());
                // The configfs-like remover is installed again in every case, because the third
                // case clears it.
                Host::SetFolderRemover(RemoveLikeConfigfs);
                ASSERT_TRUE(HidOverUsb::Enable());
                m_commands.clear();
                entry.fault();
                const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Disable()); });
                EXPECT_EQ(Messages(log), entry.messages);
                // The stop and disable commands still run when a removal fails.
                EXPECT_EQ(m_commands, s_disableCommands);
                EXPECT_EQ(fs::exists(g), entry.gadgetLeft);
                EXPECT_FALSE(fs::exists(Unit())) << "the other removals still happen";
                // The configuration's links are removed even when the folders are not.
                EXPECT_FALSE(fs::exists(fs::symlink_status(g + "/configs/c.1/hid.usb2")));
                if (entry.gadgetLeft)
                {
                    EXPECT_EQ(ReadFile(g + "/UDC"), "\n") << "unbound all the same";
                }
            }
        }

        // A command that fails gives its Warning where it runs; what the run leaves decides the
        // answer. Of the commands, only `systemctl enable` makes something the answer depends
        // on, the unit's link: failing, it fails Enable while the link is missing, and changes
        // nothing once the link is there.
        TEST_F(GadgetTest, FailingCommandsDoNotChangeTheAnswer)
        {
            const std::string enable = "systemctl enable orvia-hid-gadget.service";
            // udevadm trigger is missing from the list, so each command that runs reports success
            // except those named here.
            m_failingCommands = {"modprobe libcomposite", "udevadm control --reload-rules", enable,
                                 "systemctl stop orvia-hid-gadget.service",
                                 "systemctl disable orvia-hid-gadget.service"};
            // The failed enable command leaves no wants link, and that alone fails Enable.
            EXPECT_FALSE(HidOverUsb::Enable()) << "the unit is not enabled";
            EXPECT_EQ(m_commands, (std::vector<std::string>{"modprobe libcomposite", "udevadm control --reload-rules",
                                                            enable}))
                << "udev is triggered only after its rules were reloaded";
            EXPECT_FALSE(fs::exists(fs::symlink_status(WantsLink())));

            // One successful Enable makes the wants link; the enable command is then made to fail
            // again.
            m_failingCommands.erase(enable);
            ASSERT_TRUE(HidOverUsb::Enable());
            m_failingCommands.insert(enable);
            m_commands.clear();
            // The link is already there, so the same failing commands no longer change the answer.
            EXPECT_TRUE(HidOverUsb::Enable()) << "the unit's link is there";
            EXPECT_EQ(m_commands, (std::vector<std::string>{"modprobe libcomposite", "udevadm control --reload-rules",
                                                            enable}));
            m_commands.clear();
            // The failing stop and disable commands do not fail Disable; all of the disable
            // commands are still run.
            EXPECT_TRUE(HidOverUsb::Disable());
            EXPECT_EQ(m_commands, s_disableCommands);
        }
    }
}
