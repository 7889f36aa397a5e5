/*
 * Checks that Service on this platform reports every name as not installed and refuses each
 * change, and that Install leaves no file behind.
 */
#include "System/Utilities/Service.hpp"

#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Orvia::Tests
{
    namespace
    {
        using System::Utilities::Service;
    }

    // This platform has no services: none is installed or running, and every change is refused.
    TEST(ServiceTest, NoServiceExistsAndNoneCanBeChanged)
    {
        // The names include an empty one and one with shell syntax, and every call must give the
        // same refusal for each of them.
        for (const std::string name : {"", "Haldrin", "ssh", "a name with blanks; rm -rf /"})
        {
            EXPECT_EQ(Service::GetStatus(name), Service::Status::NotInstalled) << name;
            EXPECT_FALSE(Service::IsInstalled(name)) << name;
            EXPECT_FALSE(Service::IsRunning(name)) << name;
            EXPECT_FALSE(Service::Uninstall(name)) << name;
            EXPECT_FALSE(Service::Start(name)) << name;
            EXPECT_FALSE(Service::Stop(name)) << name;
        }
    }

    TEST(ServiceTest, InstallCreatesNothing)
    {
        TempFolder folder;
        const std::filesystem::path executable = std::filesystem::path(folder.GetPath()) / "Haldrin";
        EXPECT_FALSE(Service::Install("Haldrin", System::FileSystem::Path(executable), "A service."));
        // The folder stays empty, so a refused Install writes nothing, not even at the
        // executable's path.
        EXPECT_TRUE(std::filesystem::is_empty(folder.GetPath()));
        EXPECT_FALSE(Service::IsInstalled("Haldrin"));
    }
}
