// Enable and Disable meeting what a boot, a stopped run or a person left: a read-only /etc, a
// repair of a bound gadget that fails, a unit that is not enabled, files that only look like
// leftovers of a stopped write.

#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Device/Usb/HidOverUsbFixture.hpp"
#include "Support/ReadOnlyFolder.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Device::Usb::HidOverUsb;
        namespace fs = std::filesystem;

        class RecoveryTest : public HidOverUsbTest
        {
        protected:
            RecoveryTest() { AddController("dummy_udc.0"); }

            std::string Product() const { return Gadget() + "/strings/0x409/product"; }
            std::string ReportLength() const { return Gadget() + "/functions/hid.usb1/report_length"; }

            // The configuration's links and their targets.
            std::map<std::string, std::string> Links() const
            {
                std::map<std::string, std::string> links;
                for (const auto& entry : fs::directory_iterator(Gadget() + "/configs/c.1"))
                {
                    if (entry.is_symlink())
                    {
                        links[entry.path().filename().string()] = fs::read_symlink(entry.path()).string();
                    }
                }
                return links;
            }

            std::map<std::string, std::string> FinishedLinks() const
            {
                std::map<std::string, std::string> links;
                for (const char* index : {"1", "2", "3"})
                {
                    links[std::string("hid.usb") + index] = Gadget() + "/functions/hid.usb" + index;
                }
                return links;
            }

            // Records the changes and commands of the runs from now on, and only theirs.
            void RecordRun()
            {
                m_changes.clear();
                m_commands.clear();
                RecordChanges();
            }

            // The gadget folder below the root, as the recorded changes name it.
            std::string G() const { return Gadget().substr(m_root.size()); }
        };

        // After a reboot configfs is empty and the boot unit's Enable builds the gadget again,
        // often on a read-only /etc. A rule and a unit that hold what Enable writes are not
        // written again; one that differs and cannot be written makes the answer Failed and
        // Check false, yet the gadget is built and bound: the host gets its device, and a
        // later Enable writes the file. A bound gadget that needs a repair is repaired all the
        // same, its files having been tried first.
        TEST_F(RecoveryTest, ARuleOrUnitThatCannotBeWrittenTakesNothingDown)
        {
            const std::string unitFolder = m_root + "/etc/systemd/system";
            const std::string earlierUnit = "[Unit]\nDescription=Setup Orvia HID Gadget\nExecStart=/gone -ehu\n";
            struct Case
            {
                const char* what;
                std::function<void()> fault;
                bool result;
                std::vector<std::string> messages;
                std::vector<std::string> commands;
                // The rule and the unit afterwards.
                std::string rule;
                std::string unit;
                // The writes to the controller attribute.
                std::vector<std::string> bindings = {"dummy_udc.0"};
            };
            const std::string readOnly = "': Read-only file system.";
            const std::vector<Case> cases = {
                {"both right, /etc read-only",
                 [&] { Refuse(Rule(), EROFS); Refuse(Unit(), EROFS); },
                 true,
                 {},
                 EnableCommands(),
                 RuleText(),
                 ExpectedUnit()},
                {"a unit of another program, /etc read-only",
                 [&] {
                     WriteFile(Unit(), earlierUnit);
                     Refuse(Unit(), EROFS);
                 },
                 false,
                 {"Error: Failed to write content to file '" + Unit() + readOnly},
                 EnableCommands(),
                 RuleText(),
                 earlierUnit},
                {"no rule, /etc read-only",
                 [&] {
                     fs::remove(Rule());
                     Refuse(Rule(), EROFS);
                 },
                 false,
                 {"Error: Failed to write content to file '" + Rule() + readOnly},
                 EnableCommands(),
                 "",
                 ExpectedUnit()},
                // No unit to enable: systemctl is not run.
                {"no unit folder",
                 [&] { fs::remove_all(unitFolder); },
                 false,
                 {"Error: Failed to open file '" + Unit() + "': No such file or directory.",
                  s_notEnabled},
                 {"modprobe libcomposite", "udevadm control --reload-rules", "udevadm trigger"},
                 RuleText(),
                 ""},
                // The gadget stayed from before the reboot, bound, with a value changed by hand.
                {"a bound gadget to repair, a unit of another program, /etc read-only",
                 [&] {
                     ASSERT_TRUE(HidOverUsb::Enable());
                     WriteFile(Product(), "Other\n");
                     WriteFile(Unit(), earlierUnit);
                     Refuse(Unit(), EROFS);
                 },
                 false,
                 {"Error: Failed to write content to file '" + Unit() + readOnly},
                 EnableCommands(),
                 RuleText(),
                 earlierUnit,
                 {"\n", "dummy_udc.0"}},
            };
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.what);
                fs::remove_all(m_root + "/sys/kernel/config/usb_gadget");
                fs::create_directories(unitFolder);
                Host::SetWriteRefusal(RefuseLikeConfigfs);
                ASSERT_TRUE(HidOverUsb::Enable());
                fs::remove_all(m_root + "/sys/kernel/config/usb_gadget");
                entry.fault();

                std::vector<std::string> bindings;
                m_changes.clear();
                m_commands.clear();
                Host::SetChangeObserver([&](const Host::Change& change) {
                    m_changes.push_back(change.kind + " " + change.path);
                    if (change.path == Gadget() + "/UDC")
                    {
                        bindings.push_back(change.bytes);
                    }
                });
                const std::string log = CaptureLog([&] { EXPECT_EQ(HidOverUsb::Enable(), entry.result); });
                Host::SetChangeObserver(nullptr);
                std::vector<std::string> messages = entry.messages;
                if (!entry.result)
                {
                    messages.push_back("Error: Failed to enable HID over USB.");
                }
                EXPECT_EQ(Messages(log), messages);
                EXPECT_EQ(m_commands, entry.commands);
                EXPECT_EQ(std::count_if(m_changes.begin(), m_changes.end(),
                                        [](const std::string& change) { return change.starts_with("rename"); }),
                          0)
                    << "nothing written into /etc";
                EXPECT_EQ(List(Gadget()), FinishedTree());
                EXPECT_EQ(Links(), FinishedLinks());
                EXPECT_EQ(Shown(Product()), "Tarrow Composite HID");
                EXPECT_EQ(bindings, entry.bindings);
                EXPECT_EQ(ReadFile(Gadget() + "/UDC"), "dummy_udc.0") << "the host has its device";
                EXPECT_EQ(fs::exists(Rule()) ? ReadFile(Rule()) : "", entry.rule);
                EXPECT_EQ(fs::exists(Unit()) ? ReadFile(Unit()) : "", entry.unit);
                EXPECT_EQ(HidOverUsb::IsEnabled(), entry.result);

                // Once /etc takes it, the next Enable writes what is missing; the gadget stays.
                Host::SetWriteRefusal(RefuseLikeConfigfs);
                fs::create_directories(unitFolder);
                bindings.clear();
                EXPECT_TRUE(HidOverUsb::Enable());
                EXPECT_TRUE(HidOverUsb::IsEnabled());
                EXPECT_EQ(ReadFile(Unit()), ExpectedUnit());
                EXPECT_EQ(ReadFile(Gadget() + "/UDC"), "dummy_udc.0");
            }
        }

        // Enable unbinds a bound gadget to write a value that differs, and frees a linked
        // function from its configuration to write the function's own. When a later step
        // fails, the gadget gets back the links and the binding it had: the host keeps the
        // device it had before, as far as the kernel takes it back.
        TEST_F(RecoveryTest, AFailedRepairPutsBackTheLinksAndTheBindingItFound)
        {
            const std::string udc = Gadget() + "/UDC";
            // Refuses the first `count` writes of `bytes` to `path` with `error`.
            const auto refuseFirst = [](const std::string& path, std::string_view bytes, int error, int count) {
                Host::SetWriteRefusal([=, left = count](const std::string& written, std::string_view value) mutable {
                    if (written == path && value == bytes && left > 0)
                    {
                        --left;
                        return error;
                    }
                    return RefuseLikeConfigfs(written, value);
                });
            };
            struct Case
            {
                const char* what;
                std::function<void()> fault;
                std::vector<std::string> changes;
                std::vector<std::string> messages;
                // The binding left: the one found, unless the kernel refuses it back.
                std::string binding = "dummy_udc.0";
                // Whether what the run wrote before its failure finished the gadget.
                bool enabled = false;
            };
            const std::string busy = "': Device or resource busy.";
            const std::vector<Case> cases = {
                {"a product string changed by hand, its write refused",
                 [&] {
                     WriteFile(Product(), "Other\n");
                     Refuse(Product(), EINVAL);
                 },
                 {"write " + G() + "/UDC", "write " + G() + "/strings/0x409/product", "write " + G() + "/UDC"},
                 {"Error: Failed to write content to file '" + Product() + "': Invalid argument."}},
                {"an earlier build's report length, its write refused",
                 [&] {
                     WriteFile(ReportLength(), "8\n");
                     Refuse(ReportLength(), EINVAL);
                 },
                 {"write " + G() + "/UDC", "unlink " + G() + "/configs/c.1/hid.usb1",
                  "write " + G() + "/functions/hid.usb1/report_length", "link " + G() + "/configs/c.1/hid.usb1",
                  "write " + G() + "/UDC"},
                 {"Error: Failed to write content to file '" + ReportLength() + "': Invalid argument."}},
                {"an earlier build's report length, the binding refused once",
                 [&] {
                     WriteFile(ReportLength(), "8\n");
                     refuseFirst(udc, "dummy_udc.0", EBUSY, 1);
                 },
                 {"write " + G() + "/UDC", "unlink " + G() + "/configs/c.1/hid.usb1",
                  "write " + G() + "/functions/hid.usb1/report_length", "link " + G() + "/configs/c.1/hid.usb1",
                  "run udevadm control --reload-rules", "run udevadm trigger",
                  "run systemctl enable orvia-hid-gadget.service", "write " + G() + "/UDC",
                  "unlink " + G() + "/configs/c.1/hid.usb1", "link " + G() + "/configs/c.1/hid.usb1",
                  "write " + G() + "/UDC"},
                 {"Error: Failed to write content to file '" + udc + busy},
                 "dummy_udc.0",
                 true},
                {"a product string changed by hand, the binding refused, also back",
                 [&] {
                     WriteFile(Product(), "Other\n");
                     refuseFirst(udc, "dummy_udc.0", EBUSY, 2);
                 },
                 {"write " + G() + "/UDC", "write " + G() + "/strings/0x409/product",
                  "run udevadm control --reload-rules", "run udevadm trigger",
                  "run systemctl enable orvia-hid-gadget.service", "write " + G() + "/UDC", "write " + G() + "/UDC"},
                 {"Error: Failed to write content to file '" + udc + busy,
                  "Error: Failed to write content to file '" + udc + busy},
                 "\n"},
            };
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.what);
                fs::remove_all(m_root + "/sys/kernel/config/usb_gadget");
                Host::SetWriteRefusal(RefuseLikeConfigfs);
                ASSERT_TRUE(HidOverUsb::Enable());
                entry.fault();
                ASSERT_FALSE(HidOverUsb::IsEnabled());

                RecordRun();
                const std::string log = CaptureLog([] { EXPECT_FALSE(HidOverUsb::Enable()); });
                std::vector<std::string> messages = entry.messages;
                messages.push_back("Error: Failed to enable HID over USB.");
                EXPECT_EQ(Messages(log), messages);
                std::vector<std::string> changes = {"run modprobe libcomposite"};
                changes.insert(changes.end(), entry.changes.begin(), entry.changes.end());
                EXPECT_EQ(m_changes, changes);
                EXPECT_EQ(List(Gadget()), FinishedTree());
                EXPECT_EQ(Links(), FinishedLinks());
                EXPECT_EQ(ReadFile(udc), entry.binding);
                EXPECT_EQ(List(m_root + "/etc"), InstalledEtc()) << "the files stay, the unit enabled";
                EXPECT_EQ(HidOverUsb::IsEnabled(), entry.enabled);
            }
        }

        // Every run ends the other runs of its user, and the command it waits for still
        // finishes: a Disable stopped right after `systemctl disable` leaves the whole, bound
        // gadget with its unit disabled, which would be gone after the next boot. Check answers
        // false, and the next Enable enables the unit again without touching the gadget.
        TEST_F(RecoveryTest, ADisableStoppedAfterDisablingTheUnitIsUndoneByTheNextEnable)
        {
            ASSERT_TRUE(HidOverUsb::Enable());
            const pid_t child = ::fork();
            if (child == 0)
            {
                bool disabled = false;
                Host::SetChangeObserver([&](const Host::Change& change) {
                    if (disabled)
                    {
                        ::_exit(42);
                    }
                    disabled = change.kind + " " + change.path == "run systemctl disable orvia-hid-gadget.service";
                });
                HidOverUsb::Disable();
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42);
            EXPECT_FALSE(fs::exists(fs::symlink_status(WantsLink())));
            EXPECT_EQ(List(Gadget()), FinishedTree());
            EXPECT_EQ(ReadFile(Gadget() + "/UDC"), "dummy_udc.0");
            EXPECT_FALSE(HidOverUsb::IsEnabled());

            RecordRun();
            const std::string log = CaptureLog([] { EXPECT_TRUE(HidOverUsb::Enable()); });
            EXPECT_EQ(log, "");
            EXPECT_EQ(m_changes, (std::vector<std::string>{"run modprobe libcomposite",
                                                           "run udevadm control --reload-rules", "run udevadm trigger",
                                                           "run systemctl enable orvia-hid-gadget.service"}))
                << "the gadget and the files untouched";
            EXPECT_EQ(List(m_root + "/etc"), InstalledEtc());
            EXPECT_TRUE(HidOverUsb::IsEnabled());
        }

        // A file beside the rule or the unit is the leftover of a stopped write only under the
        // name the file writer gives it (a number and ".tmp") and only when it holds what such a
        // write leaves. A run that acts removes leftovers and nothing else: a person's backup
        // stays whatever it holds, and a link is never followed. What a run finds beside the
        // files decides nothing it has to do.
        TEST_F(RecoveryTest, OnlyLeftoversGoAndTheyChangeNoAnswer)
        {
            const std::string rules = "udev/rules.d/";
            const std::string units = "systemd/system/";
            const std::string unit = ExpectedUnit();
            const std::string ownLine = "# my own line\n";
            const std::string victim = m_workingFolder.GetPath() + "/victim";
            struct Case
            {
                const char* what;
                // Below /etc.
                std::string path;
                // The text of a file, the target of a link.
                std::string content;
                bool link;
                bool goes;
            };
            const std::vector<Case> cases = {
                {"the writer's temporary holding the whole rule", rules + ".99-hidg.rules.2718281828.tmp",
                 RuleText(), false, true},
                {"the writer's temporary holding the whole unit", units + ".orvia-hid-gadget.service.31415.tmp",
                 unit, false, true},
                {"the writer's temporary, empty", rules + ".99-hidg.rules.7.tmp", "", false, true},
                {"the writer's temporary, a beginning of the rule", rules + ".99-hidg.rules.8.tmp", "KERNEL==",
                 false, true},
                {"the writer's temporary, a beginning of the unit", units + ".orvia-hid-gadget.service.9.tmp",
                 unit.substr(0, unit.find("ExecStart")), false, true},
                {"the writer's name, the rule with a line of one's own", rules + ".99-hidg.rules.10.tmp",
                 RuleText() + ownLine, false, false},
                {"the writer's name, a unit of one's own", units + ".orvia-hid-gadget.service.11.tmp",
                 "[Unit]\nDescription=Mine\n", false, false},
                {"the writer's name, a link to an empty file", rules + ".99-hidg.rules.12.tmp", victim, true,
                 false},
                {"a plain copy of the rule named .backup", rules + ".99-hidg.rules.backup", RuleText(), false,
                 false},
                {"the unit with a line of one's own named .backup", units + ".orvia-hid-gadget.service.backup",
                 unit + ownLine, false, false},
                {"a plain copy of the unit", units + ".orvia-hid-gadget.service.orig", unit, false, false},
                {"an empty file", rules + ".99-hidg.rules.Ab3xZ9", "", false, false},
                {"a beginning of the rule", rules + ".99-hidg.rules.old", "KERNEL==", false, false},
                {"a beginning of the unit", units + ".orvia-hid-gadget.service.q1W2e3", "[Unit]\nDesc", false,
                 false},
                {"a link to an empty file", units + ".orvia-hid-gadget.service.link", victim, true, false},
            };
            const std::string etc = m_root + "/etc/";
            const auto plant = [&] {
                WriteFile(victim, "");
                for (const Case& entry : cases)
                {
                    fs::remove(etc + entry.path);
                    if (entry.link)
                    {
                        fs::create_symlink(entry.content, etc + entry.path);
                    }
                    else
                    {
                        WriteFile(etc + entry.path, entry.content);
                    }
                }
            };
            // Every case's entry is there or gone as it should be, what stays unchanged; `expected`
            // lists the rest of /etc.
            const auto check = [&](std::vector<std::string> expected) {
                for (const Case& entry : cases)
                {
                    SCOPED_TRACE(entry.what);
                    const std::string path = etc + entry.path;
                    EXPECT_EQ(fs::exists(fs::symlink_status(path)), !entry.goes);
                    if (!entry.goes)
                    {
                        expected.push_back(entry.path);
                        EXPECT_EQ(entry.link ? fs::read_symlink(path).string() : ReadFile(path), entry.content);
                    }
                }
                std::sort(expected.begin(), expected.end());
                expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
                EXPECT_EQ(List(m_root + "/etc"), expected);
                EXPECT_TRUE(fs::exists(victim));
            };
            const std::vector<std::string> folders = {"systemd/", "systemd/system/", "udev/", "udev/rules.d/"};

            plant();
            EXPECT_FALSE(HidOverUsb::NeedsDisable()) << "nothing but leftovers";
            ASSERT_TRUE(HidOverUsb::Enable());
            EXPECT_TRUE(HidOverUsb::IsEnabled());
            {
                SCOPED_TRACE("after Enable");
                std::vector<std::string> installed = InstalledEtc();
                installed.insert(installed.end(), folders.begin(), folders.end());
                check(installed);
            }

            plant();
            EXPECT_TRUE(HidOverUsb::IsEnabled()) << "an Enable has nothing to do";
            EXPECT_TRUE(HidOverUsb::Disable());
            SCOPED_TRACE("after Disable");
            check(folders);
        }

        // A read-only folder refuses to remove even a name it does not hold (EROFS, not ENOENT):
        // Disable answers from what is left, so a rule or unit that is not there is no failure.
        TEST_F(RecoveryTest, DisableAnswersFromWhatIsLeftInAReadOnlyEtc)
        {
            const std::string etc = m_root + "/etc";
            ASSERT_TRUE(HidOverUsb::Enable());
            fs::remove(Rule());
            fs::remove(Unit());
            const int status = RunWithReadOnly(etc, [] { return HidOverUsb::Disable(); });
            if (status == s_noMountNamespace)
            {
                GTEST_SKIP() << "no mount namespace of its own for a read-only folder";
            }
            EXPECT_EQ(status, 0) << "Disable answered false";
            EXPECT_FALSE(fs::exists(Gadget()));

            ASSERT_TRUE(HidOverUsb::Enable());
            EXPECT_EQ(RunWithReadOnly(etc, [] { return HidOverUsb::Disable(); }), 1)
                << "a rule and a unit that are there and cannot go";
            EXPECT_TRUE(fs::exists(Rule()));
            EXPECT_FALSE(fs::exists(Gadget())) << "the gadget goes all the same";
        }
    }
}
