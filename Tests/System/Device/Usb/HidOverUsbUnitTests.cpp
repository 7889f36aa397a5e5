/*
 * Checks the systemd service unit that Helpers::MakeServiceUnit builds for an executable path. It
 * checks the exact text for paths the helper accepts and that it gives no unit for paths it
 * refuses. Where systemd-analyze is installed, it also checks that systemd reads the written unit
 * as starting that very file. Expected texts come from one template whose single '%' marks the
 * ExecStart command.
 */
#include "System/Device/Usb/HidOverUsbUnit.hpp"

#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        namespace Helpers = System::Device::Usb::Helpers;
        namespace fs = std::filesystem;

        // The only '%' in this template is the ExecStart placeholder, and UnitStarting relies on
        // there being exactly one.
        const std::string s_unit = "[Unit]\n"
                                   "Description=Setup Orvia HID Gadget\n"
                                   "After=multi-user.target\n"
                                   "\n"
                                   "[Service]\n"
                                   "Type=oneshot\n"
                                   "ExecStart=%\n"
                                   "RemainAfterExit=yes\n"
                                   "\n"
                                   "[Install]\n"
                                   "WantedBy=multi-user.target\n"
                                   "\n";

        std::string UnitStarting(const std::string& command)
        {
            std::string unit = s_unit;
            // find locates the template's own '%', so a command that itself contains '%', such as
            // "100%%h", is inserted whole and never searched.
            return unit.replace(unit.find('%'), 1, command);
        }

        TEST(ServiceUnitTest, StartsTheProgramAtItsOwnPath)
        {
            struct Case
            {
                const char* executable;
                const char* command;
            };
            // Each command is the path, quoted only where needed, followed by " -ehu". Inside
            // quotes '%' is doubled, "$HOME" stays as written, and bytes above 0x7F come back as
            // lowercase \x escapes.
            const std::vector<Case> cases = {
                {"/opt/tools/Tessaly", "/opt/tools/Tessaly -ehu"},
                {"/usr/local/lib/orvia-2.1+x86_64/setup-tool", "/usr/local/lib/orvia-2.1+x86_64/setup-tool -ehu"},
                // Only a path whose name systemd would split or expand is quoted.
                {"/opt/my tools/Tessaly", "\"/opt/my tools/Tessaly\" -ehu"},
                {"/opt/100%h/$HOME/Tessaly", "\"/opt/100%%h/$HOME/Tessaly\" -ehu"},
                {"/opt/t\xC3\xA4t/Tessaly", "\"/opt/t\\xc3\\xa4t/Tessaly\" -ehu"},
            };
            for (const Case& entry : cases)
            {
                EXPECT_EQ(Helpers::MakeServiceUnit(entry.executable), UnitStarting(entry.command)) << entry.executable;
            }
        }

        TEST(ServiceUnitTest, APathSystemdCannotStartGivesNoUnit)
        {
            // Refused are empty and relative paths, a " (deleted)" suffix, quote and backslash
            // characters, and control bytes such as newline, tab and 0x7F. Without refusal, the
            // newline case would put an ExecStartPre= line of its own into the unit.
            for (const char* executable : {"", "Tessaly", "./Tessaly", "/opt/tools/Tessaly (deleted)",
                                           "/opt/it's/Tessaly", "/opt/a\"b/Tessaly", "/opt/a\\b/Tessaly",
                                           "/opt/x\nExecStartPre=/bin/sh/Tessaly", "/opt/tab\there", "/opt/del\x7F"})
            {
                EXPECT_EQ(Helpers::MakeServiceUnit(executable), std::nullopt) << executable;
            }
        }

        // systemd's own reading of the unit: the executable it finds is the file at the path.
        TEST(ServiceUnitTest, SystemdFindsTheProgramTheUnitNames)
        {
            if (!fs::exists("/usr/bin/systemd-analyze"))
            {
                GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd)";
            }
            // Each name gets a real executable copied from /bin/true, so verify can succeed only
            // if the ExecStart path resolves to that file.
            const TempFolder folder;
            for (const char* name : {"Tessaly", "my setup tool", "100%h", "$HOME", "t\xC3\xA4t", "a+b=c,d@e"})
            {
                const std::string executable = folder.GetPath() + "/" + name;
                fs::copy_file("/bin/true", executable, fs::copy_options::overwrite_existing);
                const std::optional<std::string> unit = Helpers::MakeServiceUnit(executable);
                ASSERT_TRUE(unit.has_value()) << name;
                // The unit file keeps one name and is rewritten for each executable.
                const std::string unitFile = folder.GetPath() + "/orvia-hid-gadget.service";
                WriteFile(unitFile, *unit);
                const ChildResult result = RunChild({"/usr/bin/systemd-analyze", "verify", unitFile});
                EXPECT_EQ(result.exitCode, 0) << name << "\n" << result.err;
                EXPECT_EQ(result.err, "") << name;
                // Once the program is removed, verify reports the path it looked for, which must
                // equal the plain executable path with no quoting or escapes.
                fs::remove(executable);
                // The same unit without its program: systemd looks for exactly that path.
                const ChildResult missing = RunChild({"/usr/bin/systemd-analyze", "verify", unitFile});
                EXPECT_NE(missing.err.find("Command " + executable + " is not executable"), std::string::npos)
                    << missing.err;
            }
        }
    }
}
