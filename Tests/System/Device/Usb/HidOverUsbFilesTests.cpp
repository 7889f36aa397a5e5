/*
 * Tests the file helpers of the HID gadget code on a temporary folder: attribute writes, folder
 * making, staged files committed in place, removal of leftover temporaries, the installed-file
 * check and removals. Errors are captured from standard error and compared as whole lines, so the
 * wording and order of each message are checked too. Several tests put links, pipes or folders
 * where files are expected, to show that no helper writes, makes or removes through a link. Each
 * test ends with the test host reset, dropping any write refusal the test set.
 */
#include "System/Device/Usb/HidOverUsbFiles.hpp"

#include "System/Device/Usb/HidOverUsbTestHost.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        namespace Helpers = System::Device::Usb::Helpers;
        using Host = HidOverUsbTestHost;
        namespace fs = std::filesystem;

        // Permission and special bits of the entry itself, from lstat so that a link is not
        // followed; 0 when the entry is missing.
        unsigned Mode(const std::string& path)
        {
            struct stat status = {};
            return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
        }

        // Sorted names of all entries, hidden ones included, so a test can check that nothing else
        // was left in the folder.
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

            // Captures standard error for the test's life; Err hands over what was written so far.
            CapturedOutput m_errors{StandardStream::Error};
            TempFolder m_folder;
            std::string m_base = m_folder.GetPath();
        };

        TEST_F(FilesTest, AnAttributeGetsTheWholeValue)
        {
            WriteFile(m_base + "/attribute", "a longer earlier content");
            // A shorter value replaces a longer content whole, leaving no tail of the earlier
            // text.
            EXPECT_TRUE(Helpers::WriteAttribute(m_base, "attribute", "120"));
            EXPECT_EQ(ReadFile(m_base + "/attribute"), "120");
            // Zero bytes and high bytes arrive as given: the value's length, not a terminator,
            // bounds what is written.
            EXPECT_TRUE(Helpers::WriteAttribute(m_base, "attribute", std::string("\0\xFF\n\0", 4)));
            EXPECT_EQ(ReadFile(m_base + "/attribute"), std::string("\0\xFF\n\0", 4));
            fs::create_directories(m_base + "/a/b");
            // The attribute name may pass through folders below the base, provided none of them is
            // a link.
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
            // A link as the attribute itself fails to open with ELOOP, and its target keeps its
            // content.
            EXPECT_FALSE(Helpers::WriteAttribute(m_base, "real/UDC", "\n"));
            // A link among the folders fails with ENOTDIR, and nothing is made in the folder it
            // points to.
            EXPECT_FALSE(Helpers::WriteAttribute(m_base, "linked/other", "\n"));
            // A base that is itself a link fails the same way.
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
            // The test host plays the kernel here: writes to this UDC are refused with EBUSY, and
            // every other path passes.
            Host::SetWriteRefusal(
                [&](const std::string& path, std::string_view) { return path == m_base + "/UDC" ? EBUSY : 0; });
            EXPECT_FALSE(Helpers::WriteAttribute(m_base, "UDC", "dummy_udc.0"));
            EXPECT_EQ(ReadFile(m_base + "/UDC"), "\n") << "a refused value changes nothing";
            EXPECT_TRUE(Helpers::WriteAttribute(m_base, "idVendor", "0x1d6b"));
            // Each failure prints one line naming the file and the error's text.
            EXPECT_EQ(Err(), "Error: Failed to write content to file '/dev/full': No space left on device.\n"
                             "Error: Failed to write content to file '" + m_base +
                                 "/UDC': Device or resource busy.\n");
        }

        TEST_F(FilesTest, FoldersAreMadeButNeverThroughALink)
        {
            std::vector<std::string> created;
            fs::create_directories(m_base + "/usb_gadget");
            // Only folders that did not exist are made and reported, outermost first; usb_gadget
            // existed already, so it is not listed.
            EXPECT_TRUE(Helpers::MakeFolders(m_base, "usb_gadget/orviagadget/strings/0x409", created));
            EXPECT_EQ(created, (std::vector<std::string>{m_base + "/usb_gadget/orviagadget",
                                                         m_base + "/usb_gadget/orviagadget/strings",
                                                         m_base + "/usb_gadget/orviagadget/strings/0x409"}));
            EXPECT_TRUE(fs::is_directory(m_base + "/usb_gadget/orviagadget/strings/0x409"));

            created.clear();
            fs::create_directories(m_base + "/elsewhere");
            fs::create_symlink(m_base + "/elsewhere", m_base + "/usb_gadget/linked");
            // A link among the folders fails the call before anything is made, and nothing appears
            // in the link's target.
            EXPECT_FALSE(Helpers::MakeFolders(m_base, "usb_gadget/linked/strings", created));
            EXPECT_TRUE(created.empty());
            EXPECT_TRUE(fs::is_empty(m_base + "/elsewhere"));
        }

        TEST_F(FilesTest, AStagedFileIsPrivateUntilCommittedAndThenHasMode0644)
        {
            const std::string target = m_base + "/99-hidg.rules";
            // With the umask cleared, the mode checked below is the one the helper gives, not one
            // the process mask narrows.
            const mode_t umask = ::umask(0);
            {
                Helpers::StagedFile file;
                ASSERT_TRUE(file.Stage(target, "KERNEL==\"hidg*\", MODE=\"0666\"\n\n"));
                // Not even a hidden temporary name may show in the folder before the commit.
                EXPECT_TRUE(Names(m_base).empty()) << "no name before the commit";
                ASSERT_TRUE(file.Commit());
            }
            ::umask(umask);
            EXPECT_EQ(Names(m_base), std::vector<std::string>{"99-hidg.rules"});
            EXPECT_EQ(ReadFile(target), "KERNEL==\"hidg*\", MODE=\"0666\"\n\n");
            EXPECT_EQ(Mode(target), 0644u);

            {
                // A staged file dropped uncommitted leaves the folder and the committed file as
                // they were.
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
            // The target is a link to another file; committing must replace the link itself while
            // the file it points to keeps its content.
            fs::create_symlink(victim, target);
            Helpers::StagedFile file;
            ASSERT_TRUE(file.Stage(target, "[Unit]\n"));
            ASSERT_TRUE(file.Commit());
            EXPECT_EQ(ReadFile(victim), "root's file");
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_EQ(ReadFile(target), "[Unit]\n");
        }

        // What a run stopped while writing a file leaves beside it: a file under the hidden name
        // the writer gives it (a number and ".tmp"), holding a beginning of what was written (of
        // a unit, whose program path varies, at least its first lines). Only such files go; a
        // person's file under that name, a link, or a pipe stays, and so does a file under any
        // other name, a person's backup of the very text included.
        TEST_F(FilesTest, OnlyLeftoversOfAStoppedWriteAreRemovedAndNeverThroughALink)
        {
            const std::string rule = "KERNEL==\"hidg*\", MODE=\"0666\"\n\n";
            const std::string heading = "[Unit]\nDescription=Setup Orvia HID Gadget\n";
            struct Case
            {
                const char* name;
                std::string content;
                bool leftover;
            };
            // Leftovers are named with a dot, the target's name, a dot, digits and ".tmp", and
            // hold a beginning of the rule, the empty one included; longer or other text, any
            // other shape of name, and the target itself are kept.
            const std::vector<Case> ruleCases = {
                {".99-hidg.rules.3141592653.tmp", rule, true},
                {".99-hidg.rules.7.tmp", "", true},
                {".99-hidg.rules.8.tmp", "KERNEL==\"hi", true},
                {".99-hidg.rules.backup", rule, false},
                {".99-hidg.rules.mine", "# my own rules\n", false},
                {".99-hidg.rules.Ab3xZ9", "", false},
                {".99-hidg.rules.000000", "KERNEL==\"hi", false},
                {".99-hidg.rules.Qq1234", rule + "# more\n", false},
                {".99-hidg.rules.9.tmp", rule + "# more\n", false},
                {".99-hidg.rules.12.tmp", "KERNEL==\"hidg*\", MODE=\"0600\"\n", false},
                {".99-hidg.rules.12345", "", false},
                {".99-hidg.rules.1234567", "", false},
                {".99-hidg.rules.ab-cd_", "", false},
                {".99-hidg.rules..tmp", "", false},
                {".99-hidg.rules.tmp", "", false},
                {".99-hidg.rules.12a.tmp", "", false},
                {".99-hidg.rules.-1.tmp", "", false},
                {".99-hidg.rules.12.tmp.old", "", false},
                {"99-hidg.rules.13.tmp", "", false},
                {".other.rules.13.tmp", "", false},
                {"99-hidg.rules", rule, false},
            };
            // With anyEnding, a unit file counts when it is a beginning of the heading, such as
            // "[Unit]\nDesc", or begins with the whole heading and runs on; text that starts
            // otherwise is kept.
            const std::vector<Case> unitCases = {
                {".orvia-hid-gadget.service.42.tmp", heading + "After=multi-user.target\n", true},
                {".orvia-hid-gadget.service.43.tmp", "[Unit]\nDesc", true},
                {".orvia-hid-gadget.service.44.tmp", heading, true},
                {".orvia-hid-gadget.service.backup", heading + "After=multi-user.target\n# my own line\n", false},
                {".orvia-hid-gadget.service.mine", "[Unit]\nDescription=My own service\n", false},
                {".orvia-hid-gadget.service.q1W2e3", "[Unit]\nDesc", false},
                {".orvia-hid-gadget.service.Z9y8X7", heading, false},
                {".orvia-hid-gadget.service.1.tmp", "# [Unit]\n", false},
            };
            for (const auto* cases : {&ruleCases, &unitCases})
            {
                for (const Case& entry : *cases)
                {
                    WriteFile(m_base + "/" + entry.name, entry.content);
                }
            }
            WriteFile(m_base + "/victim", "");
            // A link and a named pipe under leftover names must both stay, and the link's target
            // must not be touched.
            fs::create_symlink(m_base + "/victim", m_base + "/.99-hidg.rules.100.tmp");
            ASSERT_EQ(::mkfifo((m_base + "/.99-hidg.rules.101.tmp").c_str(), 0644), 0);

            // Runs one removal for a target, then checks each case of that target: leftovers gone,
            // all others still present.
            const auto check = [&](const std::string& target, std::string_view text, bool anyEnding,
                                   const std::vector<Case>& cases) {
                Helpers::RemoveLeftoverTemporaries(target, text, anyEnding);
                for (const Case& entry : cases)
                {
                    EXPECT_EQ(fs::exists(m_base + "/" + entry.name), !entry.leftover) << entry.name;
                }
            };
            check(m_base + "/99-hidg.rules", rule, false, ruleCases);
            check(m_base + "/orvia-hid-gadget.service", heading, true, unitCases);

            // Every entry that is not a leftover must remain with unchanged content, and nothing
            // else may remain in the folder.
            std::vector<std::string> kept = {".99-hidg.rules.100.tmp", ".99-hidg.rules.101.tmp", "victim"};
            for (const auto* cases : {&ruleCases, &unitCases})
            {
                for (const Case& entry : *cases)
                {
                    if (!entry.leftover)
                    {
                        kept.push_back(entry.name);
                        EXPECT_EQ(ReadFile(m_base + "/" + entry.name), entry.content) << entry.name;
                    }
                }
            }
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(Names(m_base), kept);
            // The link itself stays, still pointing at victim.
            EXPECT_EQ(fs::read_symlink(m_base + "/.99-hidg.rules.100.tmp"), fs::path(m_base + "/victim"));
            EXPECT_EQ(Err(), "");
        }

        // What Enable does not write again, and Check takes for its own rule or unit.
        TEST_F(FilesTest, AnInstalledFileIsARegularFileOfMode0644WithExactlyTheText)
        {
            const std::string text = "[Unit]\n";
            const std::string path = m_base + "/file";
            struct Case
            {
                const char* what;
                std::function<void()> make;
                bool installed;
            };
            // Installed means a regular file, reached without a link, with mode exactly 0644 and
            // content equal to the text byte for byte; each case breaks one of these.
            const std::vector<Case> cases = {
                {"as written", [&] { WriteFile(path, text); fs::permissions(path, fs::perms(0644)); }, true},
                {"another mode", [&] { WriteFile(path, text); fs::permissions(path, fs::perms::all); }, false},
                {"other text", [&] { WriteFile(path, "[Unit]\r\n"); }, false},
                {"longer", [&] { WriteFile(path, text + "\n"); }, false},
                {"shorter", [&] { WriteFile(path, "[Unit]"); }, false},
                {"a link to it", [&] { WriteFile(m_base + "/real", text); fs::create_symlink(m_base + "/real", path); },
                 false},
                {"a folder", [&] { fs::create_directory(path); }, false},
                {"missing", [] {}, false},
            };
            for (const Case& entry : cases)
            {
                SCOPED_TRACE(entry.what);
                // Each case starts from an empty spot, since an earlier case may have left a
                // folder, a link or the link's target.
                fs::remove_all(path);
                fs::remove(m_base + "/real");
                entry.make();
                EXPECT_EQ(Helpers::IsInstalled(path, text), entry.installed);
            }
        }

        TEST_F(FilesTest, RemovalsAnswerWhetherTheEntryIsGone)
        {
            fs::create_directories(m_base + "/full/inside");
            WriteFile(m_base + "/file", "");
            fs::create_symlink(m_base + "/file", m_base + "/link");
            // RemoveFile takes a link, never its target; a missing entry counts as removed, while
            // a folder fails with EISDIR.
            EXPECT_TRUE(Helpers::RemoveFile(m_base + "/link"));
            EXPECT_TRUE(fs::exists(m_base + "/file")) << "the link, never its target";
            EXPECT_TRUE(Helpers::RemoveFile(m_base + "/missing"));
            EXPECT_FALSE(Helpers::RemoveFile(m_base + "/full"));
            // RemoveFolder likewise answers true for a missing folder, false with ENOTEMPTY for
            // one holding entries, and true once it is empty.
            EXPECT_TRUE(Helpers::RemoveFolder(m_base + "/missing"));
            EXPECT_FALSE(Helpers::RemoveFolder(m_base + "/full"));
            EXPECT_TRUE(Helpers::RemoveFolder(m_base + "/full/inside"));
            EXPECT_EQ(Err(), "Error: Failed to remove '" + m_base + "/full': Is a directory.\n"
                             "Error: Failed to remove folder '" + m_base + "/full': Directory not empty.\n");
        }
    }
}
