#include "System/Device/Usb/HidOverUsbFiles.hpp"

#include "System/Device/Usb/HidOverUsbTestHost.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        namespace Helpers = System::Device::Usb::Helpers;
        using Host = HidOverUsbTestHost;
        namespace fs = std::filesystem;

        unsigned Mode(const std::string& path)
        {
            struct stat status = {};
            return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
        }

        std::vector<std::string> Names(const std::string& folder)
        {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder))
            {
                names.push_back(entry.path().filename().string());
            }
            std::sort(names.begin(), names.end());
            return names;
        }

        // Lines for the person running the tool go to standard error outside a logger.
        class FilesTest : public ::testing::Test
        {
        protected:
            ~FilesTest() override { Host::Reset(); }
            std::string Err() { return m_errors.Take(); }

            CapturedOutput m_errors{StandardStream::Error};
            TempFolder m_folder;
            std::string m_base = m_folder.GetPath();
        };

        TEST_F(FilesTest, AnAttributeGetsTheWholeValue)
        {
            WriteFile(m_base + "/attribute", "a longer earlier content");
            EXPECT_TRUE(Helpers::WriteAttribute(m_base, "attribute", "120"));
            EXPECT_EQ(ReadFile(m_base + "/attribute"), "120");
            EXPECT_TRUE(Helpers::WriteAttribute(m_base, "attribute", std::string("\0\xFF\n\0", 4)));
            EXPECT_EQ(ReadFile(m_base + "/attribute"), std::string("\0\xFF\n\0", 4));
            fs::create_directories(m_base + "/a/b");
            EXPECT_TRUE(Helpers::WriteAttribute(m_base, "a/b/new", "0x1d6b"));
            EXPECT_EQ(ReadFile(m_base + "/a/b/new"), "0x1d6b");
            EXPECT_EQ(Err(), "");
        }

        TEST_F(FilesTest, NoLinkIsFollowedOnTheWayToAnAttribute)
        {
            WriteFile(m_base + "/target", "keep");
            fs::create_directories(m_base + "/real");
            fs::create_symlink(m_base + "/target", m_base + "/real/UDC");
            fs::create_symlink(m_base + "/real", m_base + "/linked");
            EXPECT_FALSE(Helpers::WriteAttribute(m_base, "real/UDC", "\n"));
            EXPECT_FALSE(Helpers::WriteAttribute(m_base, "linked/other", "\n"));
            EXPECT_FALSE(Helpers::WriteAttribute(m_base + "/linked", "other", "\n"));
            EXPECT_EQ(ReadFile(m_base + "/target"), "keep");
            EXPECT_FALSE(fs::exists(m_base + "/real/other"));
            EXPECT_EQ(Err(), "Error: Failed to open file '" + m_base + "/real/UDC': Too many levels of symbolic links.\n"
                             "Error: Failed to open file '" + m_base + "/linked/other': Not a directory.\n"
                             "Error: Failed to open file '" + m_base + "/linked/other': Not a directory.\n");
        }

        TEST_F(FilesTest, AValueTheKernelRefusesFailsTheWrite)
        {
            // Every write to this device fails, as a value the kernel refuses does.
            EXPECT_FALSE(Helpers::WriteAttribute("/dev", "full", "0x1d6b"));
            WriteFile(m_base + "/UDC", "\n");
            Host::SetWriteRefusal(
                [&](const std::string& path, std::string_view) { return path == m_base + "/UDC" ? EBUSY : 0; });
            EXPECT_FALSE(Helpers::WriteAttribute(m_base, "UDC", "dummy_udc.0"));
            EXPECT_EQ(ReadFile(m_base + "/UDC"), "\n") << "a refused value changes nothing";
            EXPECT_TRUE(Helpers::WriteAttribute(m_base, "idVendor", "0x1d6b"));
            EXPECT_EQ(Err(), "Error: Failed to write content to file '/dev/full': No space left on device.\n"
                             "Error: Failed to write content to file '" + m_base +
                                 "/UDC': Device or resource busy.\n");
        }

        TEST_F(FilesTest, FoldersAreMadeButNeverThroughALink)
        {
            std::vector<std::string> created;
            fs::create_directories(m_base + "/usb_gadget");
            EXPECT_TRUE(Helpers::MakeFolders(m_base, "usb_gadget/orviagadget/strings/0x409", created));
            EXPECT_EQ(created, (std::vector<std::string>{m_base + "/usb_gadget/orviagadget",
                                                         m_base + "/usb_gadget/orviagadget/strings",
                                                         m_base + "/usb_gadget/orviagadget/strings/0x409"}));
            EXPECT_TRUE(fs::is_directory(m_base + "/usb_gadget/orviagadget/strings/0x409"));

            created.clear();
            fs::create_directories(m_base + "/elsewhere");
            fs::create_symlink(m_base + "/elsewhere", m_base + "/usb_gadget/linked");
            EXPECT_FALSE(Helpers::MakeFolders(m_base, "usb_gadget/linked/strings", created));
            EXPECT_TRUE(created.empty());
            EXPECT_TRUE(fs::is_empty(m_base + "/elsewhere"));
        }

        TEST_F(FilesTest, AStagedFileIsPrivateUntilCommittedAndThenHasMode0644)
        {
            const std::string target = m_base + "/99-hidg.rules";
            const mode_t umask = ::umask(0);
            {
                Helpers::StagedFile file;
                ASSERT_TRUE(file.Stage(target, "KERNEL==\"hidg*\", MODE=\"0666\"\n\n"));
                EXPECT_TRUE(Names(m_base).empty()) << "no name before the commit";
                ASSERT_TRUE(file.Commit());
            }
            ::umask(umask);
            EXPECT_EQ(Names(m_base), std::vector<std::string>{"99-hidg.rules"});
            EXPECT_EQ(ReadFile(target), "KERNEL==\"hidg*\", MODE=\"0666\"\n\n");
            EXPECT_EQ(Mode(target), 0644u);

            {
                Helpers::StagedFile dropped;
                ASSERT_TRUE(dropped.Stage(target, "other"));
            }
            EXPECT_EQ(Names(m_base), std::vector<std::string>{"99-hidg.rules"}) << "dropped uncommitted";
            EXPECT_EQ(ReadFile(target), "KERNEL==\"hidg*\", MODE=\"0666\"\n\n");
            EXPECT_EQ(Err(), "");
        }

        TEST_F(FilesTest, ALinkAtTheTargetIsReplacedNotFollowed)
        {
            const std::string victim = m_base + "/victim";
            WriteFile(victim, "root's file");
            const std::string target = m_base + "/orvia-hid-gadget.service";
            fs::create_symlink(victim, target);
            Helpers::StagedFile file;
            ASSERT_TRUE(file.Stage(target, "[Unit]\n"));
            ASSERT_TRUE(file.Commit());
            EXPECT_EQ(ReadFile(victim), "root's file");
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_EQ(ReadFile(target), "[Unit]\n");
        }

        // What a run killed between staging and committing leaves: only regular files named
        // exactly like its temporaries go, and a link under such a name is neither followed nor
        // removed.
        TEST_F(FilesTest, LeftoverTemporariesAreRemovedButNeverThroughALink)
        {
            const std::string target = m_base + "/99-hidg.rules";
            WriteFile(m_base + "/victim", "root's file");
            for (const char* name : {".99-hidg.rules.Ab3xZ9", ".99-hidg.rules.000000"})
            {
                WriteFile(m_base + "/" + name, "KERNEL");
            }
            const std::vector<std::string> kept = {".99-hidg.rules.LINK00", ".99-hidg.rules.12345", ".99-hidg.rules.1234567",
                                                   ".99-hidg.rules.ab-cd_", "99-hidg.rules", "99-hidg.rules.Ab3xZ9",
                                                   ".other.rules.Ab3xZ9", "victim"};
            fs::create_symlink(m_base + "/victim", m_base + "/.99-hidg.rules.LINK00");
            for (std::size_t index = 1; index + 1 < kept.size(); ++index)
            {
                WriteFile(m_base + "/" + kept[index], "");
            }
            std::vector<std::string> found = Helpers::FindLeftoverTemporaries(target);
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, (std::vector<std::string>{m_base + "/.99-hidg.rules.000000",
                                                       m_base + "/.99-hidg.rules.Ab3xZ9"}));
            Helpers::RemoveLeftoverTemporaries(target);
            std::vector<std::string> expected = kept;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Names(m_base), expected);
            EXPECT_EQ(ReadFile(m_base + "/victim"), "root's file");
            EXPECT_TRUE(Helpers::FindLeftoverTemporaries(target).empty());
            EXPECT_EQ(Err(), "");
        }

        TEST_F(FilesTest, RemovalsAnswerWhetherTheEntryIsGone)
        {
            fs::create_directories(m_base + "/full/inside");
            WriteFile(m_base + "/file", "");
            fs::create_symlink(m_base + "/file", m_base + "/link");
            EXPECT_TRUE(Helpers::RemoveFile(m_base + "/link"));
            EXPECT_TRUE(fs::exists(m_base + "/file")) << "the link, never its target";
            EXPECT_TRUE(Helpers::RemoveFile(m_base + "/missing"));
            EXPECT_FALSE(Helpers::RemoveFile(m_base + "/full"));
            EXPECT_TRUE(Helpers::RemoveFolder(m_base + "/missing"));
            EXPECT_FALSE(Helpers::RemoveFolder(m_base + "/full"));
            EXPECT_TRUE(Helpers::RemoveFolder(m_base + "/full/inside"));
            EXPECT_EQ(Err(), "Error: Failed to remove '" + m_base + "/full': Is a directory.\n"
                             "Error: Failed to remove folder '" + m_base + "/full': Directory not empty.\n");
        }
    }
}
