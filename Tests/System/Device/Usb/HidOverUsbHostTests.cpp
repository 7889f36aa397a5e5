#include "System/Device/Usb/HidOverUsbTestHost.hpp"

#include "System/Device/Usb/HidOverUsbCommand.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using TestHost = HidOverUsbTestHost;
        using Host = System::Device::Usb::HidOverUsbHost;
        namespace Helpers = System::Device::Usb::Helpers;
        namespace fs = std::filesystem;

        class HostTest : public ::testing::Test
        {
        protected:
            // Reset sends Locate back to the real system (as the end of PathsLieUnderTheRoot
            // checks), so a root set in one test does not reach the next.
            ~HostTest() override { TestHost::Reset(); }
        };

        TEST_F(HostTest, PathsLieUnderTheRoot)
        {
            EXPECT_EQ(Host::Locate("/dev/hidg0"), "/dev/hidg0") << "the real system by default";
            TestHost::SetRoot("/tmp/system/");
            EXPECT_EQ(Host::Locate("/dev/hidg0"), "/tmp/system/dev/hidg0");
            TestHost::SetRoot("relative");
            // A relative root is taken against the current folder, and a trailing slash on the
            // root is not doubled: "/tmp/system/" with "/dev/hidg0" gives "/tmp/system/dev/hidg0".
            EXPECT_EQ(Host::Locate("/etc/udev/rules.d"),
                      (std::filesystem::current_path() / "relative").string() + "/etc/udev/rules.d");
            TestHost::SetRoot("/");
            EXPECT_EQ(Host::Locate("/sys/class/udc"), "/sys/class/udc");
            TestHost::SetRoot("/tmp/system");
            TestHost::Reset();
            EXPECT_EQ(Host::Locate("/sys/class/udc"), "/sys/class/udc");
        }

        TEST_F(HostTest, CommandsGoToTheRunnerWhenOneIsSet)
        {
            std::vector<Host::Command> commands;
            TestHost::SetCommandRunner([&](const Host::Command& command) {
                commands.push_back(command);
                // The runner's answer is RunCommand's answer, so only the modprobe call succeeds,
                // and commands arrive whole and in the order they were run.
                return command.front() == "modprobe";
            });
            EXPECT_FALSE(Host::RunCommand({"systemctl", "enable", "orvia-hid-gadget.service"}));
            EXPECT_TRUE(Host::RunCommand({"modprobe", "libcomposite"}));
            EXPECT_EQ(commands, (std::vector<Host::Command>{{"systemctl", "enable", "orvia-hid-gadget.service"},
                                                            {"modprobe", "libcomposite"}}));
        }

        // Program folders holding stand-ins that record their arguments, one per line.
        class ProgramTest : public ::testing::Test
        {
        protected:
            ProgramTest()
            {
                for (const char* folder : {"/first", "/second", "/decoy"})
                {
                    fs::create_directories(m_folder.GetPath() + folder);
                }
            }

            std::string Folder(const char* name) const { return m_folder.GetPath() + "/" + name; }
            std::vector<std::string> Folders() const { return {Folder("first"), Folder("second")}; }

            // A script `name` in `folder` that records where it ran and its arguments, writes a
            // line to its standard output, and ends with `end` (an exit or a kill).
            void AddProgram(const char* folder, const char* name, const std::string& end = "exit 0") const
            {
                const std::string path = Folder(folder) + "/" + name;
                // Each run overwrites "ran" with $0 and then one line per argument; the echo goes
                // to the script's standard output, which the tests expect to find on standard
                // error.
                WriteFile(path, "#!/bin/sh\n"
                                "{ echo \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                                    m_folder.GetPath() + "/ran'\n"
                                    "echo on-standard-output\n" +
                                    end + "\n");
                // The execute bits are what make the script count as found; modprobe in
                // ACommandThatFailsGivesAWarningWithItsStatus lacks them.
                fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
            }

            std::string Ran() const { return ReadFile(m_folder.GetPath() + "/ran"); }

            // Runs the command with standard output and standard error captured.
            bool Run(const std::vector<std::string>& command, std::string& out, std::string& err)
            {
                CapturedOutput captured;
                CapturedOutput capturedErrors{StandardStream::Error};
                // Only "first" and "second" are searched; "decoy" is never passed here.
                const bool result = Helpers::RunProgram(command, Folders());
                out = captured.Take();
                err = capturedErrors.Take();
                return result;
            }

            TempFolder m_folder;
        };

        TEST_F(ProgramTest, ArgumentsArriveUnchangedWithoutAShell)
        {
            AddProgram("second", "udevadm");
            const std::vector<std::string> command = {
                "udevadm", "a b", "it's", "$(touch pwned)", "`touch pwned`", "a;b&c|d>e", "line\nfeed", "", "*"};
            std::string out, err;
            EXPECT_TRUE(Run(command, out, err));
            std::string expected = Folder("second") + "/udevadm\n";
            for (std::size_t index = 1; index < command.size(); ++index)
            {
                expected += command[index] + "\n";
            }
            EXPECT_EQ(Ran(), expected);
            EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
            EXPECT_EQ(out, "") << "standard output carries the result document only";
            EXPECT_EQ(err, "on-standard-output\n");
        }

        TEST_F(ProgramTest, TheFirstFolderHoldingTheProgramWinsAndPathIsNotConsulted)
        {
            AddProgram("first", "systemctl");
            AddProgram("second", "systemctl");
            AddProgram("decoy", "systemctl");
            AddProgram("decoy", "modprobe");
            const char* path = std::getenv("PATH");
            const std::string previous = path != nullptr ? path : "";
            ::setenv("PATH", Folder("decoy").c_str(), 1);
            std::string out, err;
            EXPECT_TRUE(Run({"systemctl", "enable"}, out, err));
            EXPECT_EQ(Ran(), Folder("first") + "/systemctl\nenable\n");
            EXPECT_EQ(Helpers::FindProgram("modprobe", Folders()), "");
            // A name with a folder part that climbs out of the given folders is not found either.
            EXPECT_EQ(Helpers::FindProgram("../decoy/modprobe", Folders()), "");
            ::setenv("PATH", previous.c_str(), 1);
            // The folders searched by default, in the order they are tried.
            EXPECT_EQ(Helpers::s_programFolders,
                      (std::vector<std::string>{"/usr/sbin", "/sbin", "/usr/bin", "/bin"}));
        }

        // Runs `action` with the standard streams in `closed` closed, and puts them back after.
        void WithClosedStreams(const std::vector<int>& closed, const std::function<void()>& action)
        {
            std::vector<std::pair<int, int>> saved;
            for (const int stream : closed)
            {
                // The copy goes to the lowest free number at 10 or above, so it cannot fill a
                // standard slot, and close-on-exec keeps it out of the command; closing the stream
                // then leaves its slot empty.
                saved.emplace_back(stream, ::fcntl(stream, F_DUPFD_CLOEXEC, 10));
                ::close(stream);
            }
            action();
            for (const auto& [stream, copy] : saved)
            {
                ::dup2(copy, stream);
                ::close(copy);
            }
        }

        // A closed standard stream is /dev/null for the command, so it runs all the same
        // (`Tessaly -ehu 2>&-`).
        TEST_F(ProgramTest, CommandsRunWithTheStandardStreamsClosed)
        {
            AddProgram("first", "udevadm");
            // Each standard stream closed alone, then all three together.
            const std::vector<std::vector<int>> cases = {{2}, {1}, {0}, {0, 1, 2}};
            for (const std::vector<int>& closed : cases)
            {
                SCOPED_TRACE(std::to_string(closed.size()) + " streams closed, the first " +
                             std::to_string(closed.front()));
                // Removing the record first means a record left by the previous case cannot make
                // this case pass.
                fs::remove(m_folder.GetPath() + "/ran");
                bool result = false;
                WithClosedStreams(closed, [&] { result = Helpers::RunProgram({"udevadm", "trigger"}, Folders()); });
                EXPECT_TRUE(result);
                EXPECT_EQ(Ran(), Folder("first") + "/udevadm\ntrigger\n");
            }
        }

        // A file of this process that took the number of closed standard error never gets the
        // command's output.
        TEST_F(ProgramTest, AFileInTheSlotOfAClosedStreamGetsNothing)
        {
            AddProgram("first", "udevadm");
            const std::string file = m_folder.GetPath() + "/own";
            bool result = false;
            WithClosedStreams({2}, [&] {
                // open takes the lowest free number, which is 2 once standard error is closed; the
                // check against STDERR_FILENO makes sure the case really puts a file in that slot
                // before running the command.
                const int own = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                result = own == STDERR_FILENO && Helpers::RunProgram({"udevadm", "trigger"}, Folders());
                ::close(own);
            });
            EXPECT_TRUE(result);
            EXPECT_EQ(Ran(), Folder("first") + "/udevadm\ntrigger\n");
            // The script's echo, which goes to standard error, must not end up in this process's
            // file.
            EXPECT_EQ(ReadFile(file), "");
        }

        TEST_F(ProgramTest, ACommandThatFailsGivesAWarningWithItsStatus)
        {
            // Not executable: it does not count as found.
            WriteFile(Folder("first") + "/modprobe", "#!/bin/sh\n");
            AddProgram("first", "udevadm", "exit 3");
            // The shell kills itself, so the command ends by a signal and has no exit status.
            AddProgram("first", "systemctl", "kill -9 $$");
            struct Case
            {
                std::vector<std::string> command;
                std::string warning;
            };
            const std::vector<Case> cases = {
                {{"modprobe", "libcomposite"},
                 "Warning: Command 'modprobe libcomposite' was not run: its program was not found.\n"},
                {{"udevadm", "trigger"}, "Warning: Command 'udevadm trigger' exited with status 3.\n"},
                {{"systemctl", "stop", "x"}, "Warning: Command 'systemctl stop x' ended by signal 9.\n"},
            };
            for (const Case& entry : cases)
            {
                std::string out, err;
                EXPECT_FALSE(Run(entry.command, out, err));
                EXPECT_EQ(out, "");
                // Only the ending is compared, since the script's own line on standard error can
                // come before the warning.
                EXPECT_TRUE(err.ends_with(entry.warning)) << err;
            }
        }
    }
}
