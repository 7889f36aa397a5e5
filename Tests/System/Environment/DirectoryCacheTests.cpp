#include "System/Environment/DirectoryCache.hpp"

#include "Support/TestApplication.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace Orvia::System::Environment
{
    namespace
    {
        Tests::TestApplication s_application;
    }

    TEST(DirectoryCache, ReadsHomeAsItStands)
    {
        struct Case
        {
            std::optional<std::string> home;
            bool result;
            std::string value;
        };
        const Case cases[] = {
            {"/home/someone/", true, "/home/someone/"},
            {" spaced ", true, " spaced "},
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
            EXPECT_EQ(DirectoryCache::m_instance.m_homeDirectory.m_name, "HOME");
            EXPECT_EQ(DirectoryCache::m_instance.m_homeDirectory.m_value, c.value);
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
