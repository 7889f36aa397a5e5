#include "System/FileSystem/Path.hpp"

#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Orvia::Tests
{
    namespace
    {
        using System::FileSystem::Path;
        namespace fs = std::filesystem;
    }

    TEST(PathTest, TryCreateIfNotExistingMakesTheFolderWithItsParents)
    {
        TempFolder folder;
        const std::string deep = folder.GetPath() + "/a/b/c";
        EXPECT_TRUE(Path::TryCreateIfNotExisting(deep));
        EXPECT_TRUE(fs::is_directory(deep));
        // A second call finds it and changes nothing.
        WriteFile(deep + "/kept", "x");
        EXPECT_TRUE(Path::TryCreateIfNotExisting(deep));
        EXPECT_EQ(ReadFile(deep + "/kept"), "x");
    }

    // Whatever exists at the path counts, a file included: it is left as it is.
    TEST(PathTest, TryCreateIfNotExistingTakesAnyExistingEntry)
    {
        TempFolder folder;
        const std::string file = folder.GetPath() + "/file";
        WriteFile(file, "content");
        EXPECT_TRUE(Path::TryCreateIfNotExisting(file));
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(ReadFile(file), "content");
    }

    // Below a file, or where a dangling link stands, no folder can be made.
    TEST(PathTest, TryCreateIfNotExistingFailsWhereNoFolderCanBe)
    {
        TempFolder folder;
        const std::string file = folder.GetPath() + "/file";
        WriteFile(file, "");
        EXPECT_FALSE(Path::TryCreateIfNotExisting(file + "/below"));
        EXPECT_FALSE(Path::TryCreateIfNotExisting(file + "/below/deeper"));
        EXPECT_TRUE(fs::is_regular_file(file));

        const std::string link = folder.GetPath() + "/link";
        fs::create_symlink(folder.GetPath() + "/nowhere", link);
        EXPECT_FALSE(Path::TryCreateIfNotExisting(link));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_FALSE(fs::exists(folder.GetPath() + "/nowhere"));
    }
}
