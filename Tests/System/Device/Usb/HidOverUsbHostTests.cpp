#include "System/Device/Usb/HidOverUsbHost.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using Host = System::Device::Usb::HidOverUsbHost;

        // What the shell makes of `word` placed right after a fixed prefix.
        std::string EchoThroughShell(const std::string& word)
        {
            const std::string command = "printf '%s' X" + Host::QuoteShellWord(word);
            std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
            std::string output;
            char buffer[256];
            for (std::size_t read; pipe && (read = fread(buffer, 1, sizeof(buffer), pipe.get())) > 0;)
            {
                output.append(buffer, read);
            }
            return output.empty() ? output : output.substr(1);
        }

        class HostTest : public ::testing::Test
        {
        protected:
            ~HostTest() override { Host::Reset(); }
        };

        TEST_F(HostTest, ShellWordsArriveUnchanged)
        {
            const std::vector<std::string> words = {
                "/sys/kernel/config/usb_gadget/orviagadget", "a b", "it's", "\"quoted\"", "$(echo x)", "`echo x`",
                "${HOME}", "a;b&c|d>e", "line\nfeed", "", "*", "~", "--", "back\\slash", "t\xC3\xA4t", "'", "''"};
            for (const std::string& word : words)
            {
                EXPECT_EQ(EchoThroughShell(word), word) << Host::QuoteShellWord(word);
            }
        }

        TEST_F(HostTest, PlainPathsAreNotQuoted)
        {
            for (const char* path : {"/sys/kernel/config/usb_gadget/orviagadget/configs/c.1/strings/0x409",
                                     "/tmp/orvia-test-Ab12_x/root/sys/kernel/config", "a+b=c:d,e@f%g"})
            {
                EXPECT_EQ(Host::QuoteShellWord(path), path);
            }
            EXPECT_EQ(Host::QuoteShellWord("it's"), "'it'\\''s'");
            EXPECT_EQ(Host::QuoteShellWord(""), "''");
        }

        TEST_F(HostTest, PathsLieUnderTheRoot)
        {
            EXPECT_EQ(Host::Locate("/dev/hidg0"), "/dev/hidg0") << "the real system by default";
            Host::SetRoot("/tmp/system/");
            EXPECT_EQ(Host::Locate("/dev/hidg0"), "/tmp/system/dev/hidg0");
            Host::SetRoot("relative");
            EXPECT_EQ(Host::Locate("/etc/udev/rules.d"),
                      (std::filesystem::current_path() / "relative").string() + "/etc/udev/rules.d");
            Host::SetRoot("/");
            EXPECT_EQ(Host::Locate("/sys/class/udc"), "/sys/class/udc");
            Host::SetRoot("/tmp/system");
            Host::Reset();
            EXPECT_EQ(Host::Locate("/sys/class/udc"), "/sys/class/udc");
        }

        TEST_F(HostTest, CommandsGoToTheRunnerWhenOneIsSet)
        {
            std::vector<std::string> commands;
            Host::SetCommandRunner([&](const std::string& command) { commands.push_back(command); });
            Host::RunCommand("systemctl enable orvia-hid-gadget.service");
            Host::RunCommand("modprobe libcomposite");
            EXPECT_EQ(commands, (std::vector<std::string>{"systemctl enable orvia-hid-gadget.service",
                                                          "modprobe libcomposite"}));
        }
    }
}
