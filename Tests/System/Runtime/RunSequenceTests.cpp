#include "Support/BuildTree.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Orvia::Tests
{
    namespace
    {
        // Each test runs its own copy of the program under a name of its own: the program
        // ends every other running copy of itself, and tests run in parallel.
        class RunSequenceTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
                m_program = m_folder.GetPath() + "/RunSeq" + info->name();
                std::filesystem::copy_file(Orvia::Tests::TestBinDirectory() + "/RunSequenceProgram", m_program);
                std::filesystem::permissions(m_folder.GetPath(), std::filesystem::perms::all);
                m_home = m_folder.GetPath() + "/home";
                std::filesystem::create_directory(m_home);
            }

            ChildResult Run(std::optional<std::string> home)
            {
                ChildOptions options;
                options.environment["HOME"] = home;
                return RunChild({m_program}, options);
            }

            // Waits until the running copy has reached its Main.
            static void WaitForMain(const std::string& outputFile)
            {
                ASSERT_TRUE(WaitFor([&] { return ReadFile(outputFile).find("Main 1") != std::string::npos; }))
                    << "the first copy never reached Main";
            }

            TempFolder m_folder;
            std::string m_program;
            std::string m_home;
        };
    }

    TEST_F(RunSequenceTest, FrameworkStartRunsBeforeMainWhichRunsOnce)
    {
        const ChildResult result = Run(m_home);
        ASSERT_EQ(result.exitCode, 7) << result.err;
        EXPECT_EQ(result.out, "User folder: " + m_home + "/.orvia\nMain 1\nApplication folder: " + m_folder.GetPath() +
                                  "\n");
        // The error handler's dump folder is made at start.
        EXPECT_TRUE(std::filesystem::is_directory(m_home + "/.orvia/Logs"));
    }

    // Without a usable HOME the start goes on with an empty user folder: the application
    // folder still comes from the executable, and nothing is made in the current folder.
    TEST_F(RunSequenceTest, WithoutAUsableHomeTheUserFolderIsEmpty)
    {
        const std::string file = m_folder.GetPath() + "/file";
        WriteFile(file, "");
        std::filesystem::create_directory(m_folder.GetPath() + "/\xFF");
        const std::optional<std::string> homes[] = {std::nullopt,
                                                    "",
                                                    "relative",
                                                    m_folder.GetPath() + "/missing",
                                                    file,
                                                    m_folder.GetPath() + "/\xFF"};
        for (const std::optional<std::string>& home : homes)
        {
            const TempFolder workingDirectory;
            ChildOptions options;
            options.environment["HOME"] = home;
            options.workingDirectory = workingDirectory.GetPath();
            const ChildResult result = RunChild({m_program}, options);
            const std::string shown = home.value_or("(unset)");
            ASSERT_EQ(result.exitCode, 7) << shown << ": " << result.err;
            EXPECT_EQ(result.out, "User folder: \nMain 1\nApplication folder: " + m_folder.GetPath() + "\n") << shown;
            EXPECT_TRUE(std::filesystem::is_empty(workingDirectory.GetPath())) << shown;
        }
        EXPECT_FALSE(std::filesystem::exists(m_folder.GetPath() + "/missing"));
    }

    TEST_F(RunSequenceTest, ASecondCopyEndsTheFirstAndNotItself)
    {
        const std::string output = m_folder.GetPath() + "/first.out";
        ChildOptions options;
        options.environment["HOME"] = m_home;
        BackgroundChild first({"sh", "-c", "exec \"$0\" --wait > \"$1\"", m_program, output}, options);
        WaitForMain(output);

        const ChildResult second = Run(m_home);
        EXPECT_EQ(second.exitCode, 7) << second.err;
        const std::optional<int> status = first.Wait(std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFSIGNALED(*status));
        EXPECT_EQ(WTERMSIG(*status), SIGKILL);
    }

    TEST_F(RunSequenceTest, ACopyOfAnotherUserIsLeftAlone)
    {
        if (geteuid() != 0)
        {
            GTEST_SKIP() << "needs root to start a copy as another user";
        }
        const std::string output = m_folder.GetPath() + "/other.out";
        std::ofstream(output).close();
        std::filesystem::permissions(output, std::filesystem::perms::all);
        ChildOptions options;
        options.environment["HOME"] = m_home;
        BackgroundChild other({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "sh", "-c",
                               "exec \"$0\" --wait > \"$1\"", m_program, output},
                              options);
        WaitForMain(output);

        const ChildResult mine = Run(m_home);
        EXPECT_EQ(mine.exitCode, 7) << mine.err;
        // A kill sent by the run is under way before the run ends and then decides how the copy
        // ends: a copy left alone ends by the signal sent here, and by nothing earlier.
        ASSERT_EQ(kill(other.GetPid(), SIGUSR1), 0);
        const std::optional<int> status = other.Wait(std::chrono::seconds(10));
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFSIGNALED(*status));
        EXPECT_EQ(WTERMSIG(*status), SIGUSR1) << "the run ended the other user's copy";
    }
}
