/*
 * Checks how the directory cache takes its home folder from HOME, and how Variable::Load fills a
 * name and a value. Each case sets or unsets HOME, calls Initialize and then reads the cache's
 * static m_instance directly. The cases therefore share one instance, and each result overwrites
 * the previous one.
 */
#include "System/Environment/DirectoryCache.hpp"

#include "Support/TempFolder.hpp"
#include "Support/TestApplication.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <optional>

namespace Orvia::System::Environment
{
    namespace
    {
        Tests::TestApplication s_application;
    }

    // Only an absolute UTF-8 path of an existing folder is a home; anything else leaves the
    // value empty, so that no folder is made relative to the current one.
    TEST(DirectoryCache, KeepsHomeOnlyWhenItIsAnExistingAbsoluteFolder)
    {
        const Tests::TempFolder folder;
        const std::string home = folder.GetPath() + "/home";
        std::filesystem::create_directory(home);
        // The byte-named folder exists, so the false result expected for it comes from its name
        // alone and not from a missing folder.
        std::filesystem::create_directory(folder.GetPath() + "/\xFF");
        // A regular file at an absolute path is refused, just as a missing folder is.
        Tests::WriteFile(folder.GetPath() + "/file", "");
        struct Case
        {
            std::optional<std::string> home;
            bool result;
            std::string value;
        };
        const Case cases[] = {
            {home + "/", true, home + "/"},
            {home, true, home},
            {"/", true, "/"},
            {" spaced ", false, ""},
            {"relative/home", false, ""},
            {folder.GetPath() + "/missing", false, ""},
            {folder.GetPath() + "/file", false, ""},
            {folder.GetPath() + "/\xFF", false, ""},
            {"", false, ""},
            {std::nullopt, false, ""},
        };
        for (const Case& c : cases)
        {
            if (c.home)
            {
                setenv("HOME", c.home->c_str(), 1);
            }
            else
            {
                unsetenv("HOME");
            }
            EXPECT_EQ(DirectoryCache::Initialize(), c.result) << c.home.value_or("(unset)");
            // The name is set to HOME in every case, refused ones included; only the value depends
            // on the check.
            EXPECT_EQ(DirectoryCache::m_instance.m_homeDirectory.m_name, "HOME");
            EXPECT_EQ(DirectoryCache::m_instance.m_homeDirectory.m_value, c.value) << c.home.value_or("(unset)");
        }
    }

    TEST(Variable, LoadReplacesBothMembers)
    {
        setenv("ORVIA_TEST_VARIABLE", "value", 1);
        Variable variable{"OTHER", "old"};
        EXPECT_TRUE(Variable::Load("ORVIA_TEST_VARIABLE", variable));
        EXPECT_EQ(variable.m_name, "ORVIA_TEST_VARIABLE");
        EXPECT_EQ(variable.m_value, "value");
    }
}
