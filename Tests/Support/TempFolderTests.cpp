#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Orvia::Tests
{
    namespace
    {
        namespace fs = std::filesystem;

        std::size_t CountEntries(const fs::path& folder)
        {
            return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
        }

        // The folder that holds this process's temporary folders.
        fs::path RunFolder()
        {
            const TempFolder probe;
            return fs::path(probe.GetPath()).parent_path();
        }

        TEST(TempFolder, IsRemovedWithEverythingInIt)
        {
            std::string path;
            {
                const TempFolder folder;
                path = folder.GetPath();
                fs::create_directories(path + "/a/b");
                WriteFile(path + "/a/b/file", "content");
                EXPECT_EQ(ReadFile(path + "/a/b/file"), "content");
            }
            EXPECT_FALSE(fs::exists(path));
        }

        // The child of a death test makes its own folders and dies before removing them: they lie
        // in the folder of this process, which goes when this process ends.
        TEST(TempFolder, ADeathTestsChildMakesItsFoldersInsideThisProcesssFolder)
        {
            GTEST_FLAG_SET(death_test_style, "threadsafe");
            const fs::path runFolder = RunFolder();
            EXPECT_EQ(std::getenv("ORVIA_TEST_RUN_FOLDER"), runFolder.string());
            const std::size_t before = CountEntries(runFolder);
            EXPECT_DEATH(
                {
                    const TempFolder folder;
                    WriteFile(folder.GetPath() + "/ERROR_report.log", "report");
                    std::abort();
                },
                "");
            EXPECT_EQ(CountEntries(runFolder), before + 1);
        }

        // A fast death test's child is a copy of this process; ending through exit(), it must
        // not take this process's folder with it.
        TEST(TempFolder, AForkedChildThatExitsLeavesThisProcesssFolder)
        {
            GTEST_FLAG_SET(death_test_style, "fast");
            const TempFolder folder;
            EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
            EXPECT_TRUE(fs::is_directory(folder.GetPath()));
            EXPECT_TRUE(fs::is_directory(RunFolder()));
        }
    }
}
