/*
 * Checks the Shortcut functions, where a shortcut is a symbolic link. Create stores the target
 * text unchanged and refuses any path that is already taken. Delete and Exists act only on links.
 * An arguments string is logged as a warning and then dropped. Each test runs in the fixture's
 * working folder, which the constructor fills with a file named "file" holding "content" and an
 * empty "folder". A name too long for the file system makes Exists and Delete throw, while Create
 * only returns false.
 */
#include "System/FileSystem/Shortcut.hpp"

#include "Support/FrameworkTest.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestLogger.hpp"
#include "System/Log/StreamID.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Orvia::Tests
{
    namespace
    {
        namespace Shortcut = System::FileSystem::Shortcut;
        using System::FileSystem::Path;
        namespace fs = std::filesystem;

        // Links are made in the test's working folder, with relative paths unless a case needs
        // an absolute one.
        class ShortcutTest : public FrameworkTest
        {
        protected:
            ShortcutTest()
            {
                // Later checks read "content" back and test that "folder" stays empty, which
                // proves nothing was written through a link or created inside the folder.
                WriteFile("file", "content");
                fs::create_directory("folder");
            }

            // Runs `action` with every System line written to standard output, and answers them.
            template <typename Action>
            std::string CaptureLog(Action action)
            {
                return CaptureSystemLog(m_application, action);
            }
        };

        TEST_F(ShortcutTest, CreateStoresTheTargetAsGiven)
        {
            struct Case
            {
                const char* target;
                const char* link;
            };
            // The second target has dot segments and the fourth does not exist, so Create must
            // store the text verbatim, without normalising it or needing the target to exist;
            // Exists still reports the dangling link.
            for (const Case& entry : {Case{"file", "relative"}, Case{"../elsewhere/./x", "unresolved"},
                                      Case{"folder", "folder-link"}, Case{"missing", "dangling"}})
            {
                SCOPED_TRACE(entry.link);
                EXPECT_TRUE(Shortcut::Create(Path(entry.target), Path(entry.link), ""));
                EXPECT_TRUE(fs::is_symlink(fs::symlink_status(entry.link)));
                EXPECT_EQ(fs::read_symlink(entry.link), fs::path(entry.target));
                EXPECT_TRUE(Shortcut::Exists(Path(entry.link)));
            }
            // An absolute link path is checked on its own, and reading through the link proves
            // that it resolves to the real file.
            const fs::path absolute = fs::current_path() / "file";
            EXPECT_TRUE(Shortcut::Create(Path(absolute), Path(fs::current_path() / "absolute"), ""));
            EXPECT_EQ(fs::read_symlink("absolute"), absolute);
            EXPECT_EQ(ReadFile("absolute"), "content");
        }

        TEST_F(ShortcutTest, CreateRefusesAnOccupiedPathAndLeavesItAsItWas)
        {
            ASSERT_TRUE(Shortcut::Create(Path("file"), Path("link"), ""));
            for (const char* occupied : {"link", "file", "folder"})
            {
                SCOPED_TRACE(occupied);
                // A link, a file and a folder are each refused; the checks below show the link
                // still names "file" and nothing was made inside "folder".
                EXPECT_FALSE(Shortcut::Create(Path("folder"), Path(occupied), ""));
            }
            EXPECT_EQ(fs::read_symlink("link"), fs::path("file"));
            EXPECT_EQ(ReadFile("file"), "content");
            EXPECT_TRUE(fs::is_directory(fs::symlink_status("folder")));
            EXPECT_TRUE(fs::is_empty("folder"));
        }

        TEST_F(ShortcutTest, CreateFailsWhenTheLinkFolderIsMissing)
        {
            EXPECT_FALSE(Shortcut::Create(Path("file"), Path("absent/link"), ""));
            EXPECT_FALSE(fs::exists(fs::symlink_status("absent")));
        }

        TEST_F(ShortcutTest, ArgumentsAreReportedAndDropped)
        {
            const std::string output = CaptureLog([] {
                EXPECT_TRUE(Shortcut::Create(Path("file"), Path("with-arguments"), "--start 'now'"));
                EXPECT_TRUE(Shortcut::Create(Path("file"), Path("without-arguments"), ""));
            });
            EXPECT_EQ(fs::read_symlink("with-arguments"), fs::path("file"));
            EXPECT_EQ(fs::read_symlink("without-arguments"), fs::path("file"));
            const std::string line =
                "] Warning: Shortcut with arguments not supported, arguments: '--start 'now'' will be ignored.\n";
            ASSERT_NE(output.find(line), std::string::npos) << output;
            // The first matching line must also be the last warning in the output, so the call
            // with an empty arguments string adds no warning after it.
            EXPECT_EQ(output.find(line), output.rfind("] Warning: ")) << "only the link with arguments is reported";
        }

        TEST_F(ShortcutTest, DeleteRemovesOnlyTheLink)
        {
            ASSERT_TRUE(Shortcut::Create(Path("file"), Path("to-file"), ""));
            ASSERT_TRUE(Shortcut::Create(Path("folder"), Path("to-folder"), ""));
            // The dangling link shows that Delete removes a link even when its target is missing.
            ASSERT_TRUE(Shortcut::Create(Path("missing"), Path("dangling"), ""));
            for (const char* link : {"to-file", "to-folder", "dangling"})
            {
                SCOPED_TRACE(link);
                EXPECT_TRUE(Shortcut::Delete(Path(link)));
                EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
                EXPECT_FALSE(Shortcut::Exists(Path(link)));
            }
            EXPECT_EQ(ReadFile("file"), "content");
            EXPECT_TRUE(fs::is_directory("folder"));
        }

        TEST_F(ShortcutTest, WhatIsNoLinkIsNeitherFoundNorDeleted)
        {
            // A regular file, a folder, a missing name and a path below a regular file all make
            // both calls return false, and none of them is removed.
            for (const char* path : {"file", "folder", "nothing", "file/below-a-file"})
            {
                SCOPED_TRACE(path);
                EXPECT_FALSE(Shortcut::Exists(Path(path)));
                EXPECT_FALSE(Shortcut::Delete(Path(path)));
            }
            EXPECT_EQ(ReadFile("file"), "content");
            EXPECT_TRUE(fs::is_directory("folder"));
        }

        TEST_F(ShortcutTest, AnEntryThatCannotBeExaminedRaisesTheFileSystemError)
        {
            // Longer than any file name may be: the status query itself fails.
            const Path unnamable(std::string(300, 'n'));
            // Querying a 300-character entry fails, so Exists and Delete let the filesystem_error
            // escape, while Create reports the failure only by returning false.
            EXPECT_THROW(Shortcut::Exists(unnamable), fs::filesystem_error);
            EXPECT_THROW(Shortcut::Delete(unnamable), fs::filesystem_error);
            EXPECT_FALSE(Shortcut::Create(Path("file"), unnamable, ""));
        }
    }
}
