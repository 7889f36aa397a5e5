// Enable's Success means a gadget that comes back after a reboot: the unit that rebuilds it at
// boot is enabled when the run ends, whatever systemctl answered.

#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Device/Usb/HidOverUsbFixture.hpp"
#include "Support/ReadOnlyFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Device::Usb::HidOverUsb;
        namespace fs = std::filesystem;

        const std::string s_unitPath = "/etc/systemd/system/orvia-hid-gadget.service";
        const std::string s_otherUnitPath = "/etc/systemd/system/other.service";

        class RebootTest : public HidOverUsbTest
        {
        protected:
            RebootTest() { AddController("dummy_udc.0"); }

            struct Run
            {
                bool result = false;
                // The log lines it wrote.
                std::vector<std::string> messages;
            };

            // Runs Enable; with `readOnlyEtc` in a child process that has /etc mounted read-only,
            // as a device that boots from a read-only root has it. Nothing when no mount
            // namespace can be had here.
            std::optional<Run> Enable(bool readOnlyEtc)
            {
                Run run;
                if (!readOnlyEtc)
                {
                    run.messages = Messages(CaptureLog([&] { run.result = HidOverUsb::Enable(); }));
                    return run;
                }
                const std::string log = m_workingFolder.GetPath() + "/enable.log";
                const int status = RunWithReadOnly(m_root + "/etc", [&] {
                    bool result = false;
                    WriteFile(log, CaptureLog([&] { result = HidOverUsb::Enable(); }));
                    return result;
                });
                if (status == s_noMountNamespace)
                {
                    return std::nullopt;
                }
                run.result = status == 0;
                run.messages = Messages(ReadFile(log));
                return run;
            }

            // What the unit's link names, empty without one.
            std::string Wants() const
            {
                std::error_code error;
                return fs::read_symlink(WantsLink(), error).string();
            }

            // After a restart configfs is empty; /etc keeps what it had.
            void Reboot() const { fs::remove_all(m_root + "/sys/kernel/config/usb_gadget"); }

            // The gadget is whole and bound, the rule and the unit are as Enable writes them.
            void ExpectGadgetAndFiles() const
            {
                EXPECT_EQ(List(Gadget()), FinishedTree());
                EXPECT_EQ(ReadFile(Gadget() + "/UDC"), "dummy_udc.0") << "the host has its device";
                EXPECT_EQ(ReadFile(Rule()), RuleText());
                EXPECT_EQ(ReadFile(Unit()), ExpectedUnit());
            }
        };

        // Each run starts from a finished Enable, then meets what a device may have: the unit's
        // link removed by hand or by a Disable stopped after `systemctl disable`, or naming
        // another unit; a read-only /etc where systemctl cannot make the link (it fails with
        // "Read-only file system") and one where the link is right (it succeeds); no systemctl
        // at all. The answer, and Check after it, follow the link the run ends with. A unit that
        // is not enabled takes nothing down: the gadget is built and bound all the same, a run
        // in the same conditions answers the same, and once systemctl can make the link the
        // next Enable does and answers Success.
        TEST_F(RebootTest, EnableSucceedsOnlyWhenTheUnitIsEnabledAtTheEnd)
        {
            if (RunWithReadOnly(m_root + "/etc", [] { return true; }) == s_noMountNamespace)
            {
                GTEST_SKIP() << "no mount namespace of its own for a read-only /etc";
            }
            const auto removeLink = [&] { fs::remove(WantsLink()); };
            const auto linkOther = [&] {
                fs::remove(WantsLink());
                fs::create_symlink(s_otherUnitPath, WantsLink());
            };
            const auto nothing = [] {};
            struct Case
            {
                const char* what;
                std::function<void()> fault;
                // configfs emptied before the run, as by a restart.
                bool reboot;
                bool readOnlyEtc;
                bool noSystemctl;
                bool result;
                // What the link names after the run.
                std::string wants;
            };
            const std::vector<Case> cases = {
                {"the link missing, /etc read-only", removeLink, false, true, false, false, ""},
                {"the link missing, /etc read-only, a boot", removeLink, true, true, false, false, ""},
                {"the link naming another unit, /etc read-only", linkOther, false, true, false, false,
                 s_otherUnitPath},
                {"everything right, /etc read-only, a boot", nothing, true, true, false, true, s_unitPath},
                {"the link naming another unit", linkOther, false, false, false, true, s_unitPath},
                {"no systemctl, the link missing", removeLink, false, false, true, false, ""},
                {"no systemctl, the link missing, a boot", removeLink, true, false, true, false, ""},
                {"no systemctl, everything right, a boot", nothing, true, false, true, true, s_unitPath},
            };
            const std::vector<std::string> notEnabled = {s_notEnabled, "Error: Failed to enable HID over USB."};
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.what);
                m_failingCommands.clear();
                Reboot();
                ASSERT_TRUE(HidOverUsb::Enable());
                ASSERT_TRUE(HidOverUsb::IsEnabled());
                entry.fault();
                if (entry.reboot)
                {
                    Reboot();
                }
                if (entry.noSystemctl)
                {
                    // A command that is missing answers a failure and changes nothing.
                    m_failingCommands = {"systemctl enable orvia-hid-gadget.service"};
                }

                for (const char* run : {"the first run", "a run in the same conditions"})
                {
                    SCOPED_TRACE(run);
                    const std::optional<Run> enabled = Enable(entry.readOnlyEtc);
                    ASSERT_TRUE(enabled);
                    EXPECT_EQ(enabled->result, entry.result);
                    EXPECT_EQ(enabled->messages, entry.result ? std::vector<std::string>() : notEnabled);
                    EXPECT_EQ(HidOverUsb::IsEnabled(), entry.result) << "Check";
                    EXPECT_EQ(Wants(), entry.wants);
                    ExpectGadgetAndFiles();
                }

                m_failingCommands.clear();
                const std::optional<Run> next = Enable(false);
                EXPECT_TRUE(next->result) << "with /etc writable and systemctl there";
                EXPECT_EQ(Wants(), s_unitPath);
                EXPECT_TRUE(HidOverUsb::IsEnabled());
                ExpectGadgetAndFiles();
            }
        }
    }
}
