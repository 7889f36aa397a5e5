/*
 * Tests Process on a Linux host: lookup by id, the current process, enumeration and termination by
 * executable name, starting programs, elevation and the log lines its failures write. Name-based
 * tests copy /bin/sleep under a unique name into a temporary folder and run the copies as
 * background children. Name filters then match only those copies. Signals and process ids are
 * real, so out-of-range termination is tried only inside a separate pid namespace.
 */
#include "System/Processes/Process.hpp"

#include "Support/BuildTree.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"

#include "Support/TestApplication.hpp"
#include "Support/TestLogger.hpp"
#include "System/Log/ContextRegistry.hpp"
#include "System/Log/StreamID.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace Orvia::System::Processes
{
    namespace
    {
        // The application whose log system the logging test attaches to and resets.
        Tests::TestApplication s_application;
    }

    using Tests::BackgroundChild;
    using Tests::TempFolder;

    unsigned long PidMax()
    {
        // Stays 0 if the file can't be read, which the caller's ASSERT_GT catches.
        unsigned long pidMax = 0;
        std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
        return pidMax;
    }

    // Only ids from 1 to the kernel's pid_max name a process. Outside that range kill(2)
    // would take the id, cut to pid_t, for a process group, for every process (-1) or for
    // another process (the low 32 bits).
    TEST(Process, GetGivesNoProcessForIdsOutsideThePidRange)
    {
        const unsigned long pidMax = PidMax();
        ASSERT_GT(pidMax, 1u);
        const unsigned long self = static_cast<unsigned long>(getpid());
        // Cut to pid_t, 0x80000000 becomes the lowest negative value, 0xFFFFFFFE becomes -2
        // (process group 2), and 0xFFFFFFFF and ~0UL become -1. (1UL << 32) | self would become
        // this very process.
        for (const unsigned long id : {0UL, pidMax + 1, 99999999UL, 0x7FFFFFFFUL, 0x80000000UL, 0xFFFFFFFEUL,
                                       0xFFFFFFFFUL, (1UL << 32) | self, (1UL << 32) | 1UL, ~0UL})
        {
            const Process process = Process::Get(id);
            EXPECT_EQ(process.GetId(), 0u) << std::hex << id;
            EXPECT_FALSE(process.IsValid()) << std::hex << id;
        }
        // Ids inside the range still resolve, this process included.
        EXPECT_EQ(Process::Get(1).GetId(), 1u);
        EXPECT_EQ(Process::Get(self).GetId(), self);
    }

    // In a pid namespace of its own, where kill(-1, SIGKILL) could reach only the program's
    // own child.
    TEST(Process, EndingAnIdOutsideThePidRangeEndsNothing)
    {
        // A probe first: where a pid namespace can't be made, the test is skipped instead of
        // failed.
        const Tests::ChildResult check = Tests::RunChild({"unshare", "--pid", "--fork", "--mount-proc", "true"});
        if (check.exitCode != 0)
        {
            GTEST_SKIP() << "no pid namespace here: " << check.err;
        }
        Tests::ChildOptions options;
        options.timeout = std::chrono::seconds(20);
        const std::string program = Tests::TestBinDirectory() + "/TerminateOutOfRangeProgram";
        const Tests::ChildResult result =
            Tests::RunChild({"unshare", "--pid", "--fork", "--mount-proc", program}, options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The helper must report id 0 and that its own child is still alive.
        EXPECT_EQ(result.out, "id 0\nchild alive\n");
    }

    TEST(Process, CurrentIsThisProcessWithItsExecutableName)
    {
        const Process current = Process::GetCurrent();
        EXPECT_EQ(current.GetId(), static_cast<unsigned long>(getpid()));
        std::string name;
        // The name is the test binary's own file name.
        EXPECT_STREQ(current.GetName(name), "System_Processes_ProcessTests");
        // Elevated means running with effective user id 0.
        EXPECT_EQ(current.IsElevated(), geteuid() == 0);
    }

    TEST(Process, UnreadableNameLeavesTheOutputAlone)
    {
        std::string name = "kept";
        // A default Process has id 0; reading its name fails and leaves the output as given.
        Process().GetName(name);
        EXPECT_EQ(name, "kept");
    }

    TEST(Process, ForEachProcessListsNumericEntriesOrByName)
    {
        std::set<unsigned long> all;
        // An empty filter visits every process; the count equals the distinct ids seen, so no
        // process is visited twice.
        const auto count = Process::ForEachProcess([&](Process& process) { all.insert(process.GetId()); }, "");
        EXPECT_EQ(count, all.size());
        EXPECT_TRUE(all.count(1));
        EXPECT_TRUE(all.count(static_cast<unsigned long>(getpid())));

        TempFolder folder;
        const std::string program = folder.GetPath() + "/orvia-sleeper";
        std::filesystem::copy_file("/bin/sleep", program);
        BackgroundChild first({program, "30"});
        BackgroundChild second({program, "30"});
        // Waits until each child runs under the copied name, so the filtered walk below can find
        // them.
        ASSERT_TRUE(first.WaitForProgram("orvia-sleeper"));
        ASSERT_TRUE(second.WaitForProgram("orvia-sleeper"));

        std::set<unsigned long> named;
        EXPECT_EQ(Process::ForEachProcess([&](Process& process) { named.insert(process.GetId()); }, "orvia-sleeper"),
                  2u);
        EXPECT_EQ(named, (std::set<unsigned long>{static_cast<unsigned long>(first.GetPid()),
                                                  static_cast<unsigned long>(second.GetPid())}));
    }

    TEST(Process, ADeletedExecutableNoLongerMatchesItsName)
    {
        TempFolder folder;
        const std::string program = folder.GetPath() + "/orvia-deleted";
        std::filesystem::copy_file("/bin/sleep", program);
        BackgroundChild child({program, "30"});
        ASSERT_TRUE(child.WaitForProgram("orvia-deleted"));
        // Removing the file while the child runs changes the executable name the kernel reports
        // for it.
        std::filesystem::remove(program);

        std::string name;
        Process::Get(static_cast<unsigned long>(child.GetPid())).GetName(name);
        // The name gains " (deleted)", and the filter compares whole names, so the process no
        // longer matches.
        EXPECT_EQ(name, "orvia-deleted (deleted)");
        EXPECT_EQ(Process::ForEachProcess([](Process&) {}, "orvia-deleted"), 0u);
    }

    TEST(Process, TerminateAllKillsEveryCopyByName)
    {
        TempFolder folder;
        const std::string program = folder.GetPath() + "/orvia-victim";
        std::filesystem::copy_file("/bin/sleep", program);
        BackgroundChild child({program, "30"});
        ASSERT_TRUE(child.WaitForProgram("orvia-victim"));

        // True while a matching copy exists, false once none is left.
        EXPECT_TRUE(Process::TerminateAll("orvia-victim"));
        const auto status = child.Wait(std::chrono::seconds(5));
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFSIGNALED(*status));
        // The kill uses SIGKILL, which the child can't catch.
        EXPECT_EQ(WTERMSIG(*status), SIGKILL);
        EXPECT_FALSE(Process::TerminateAll("orvia-victim"));
    }

    TEST(Process, StartRunsTheProgramInANewSession)
    {
        TempFolder folder;
        const std::string marker = folder.GetPath() + "/marker";
        // $$ is the shell's own pid, so the marker holds its session id; matching the child's id
        // shows the shell leads a new session.
        const Process child = Process::Start(FileSystem::Path("/bin/sh"), {"-c", "ps -o sid= -p $$ > " + marker});
        ASSERT_NE(child.GetId(), 0u);
        ASSERT_TRUE(Tests::WaitFor([&] { return !Tests::ReadFile(marker).empty(); }));
        EXPECT_EQ(std::stoul(Tests::ReadFile(marker)), child.GetId());
        // A program that does not exist gives id 0.
        EXPECT_EQ(Process::Start(FileSystem::Path(folder.GetPath() + "/missing"), {}).GetId(), 0u);
    }

    TEST(Process, ElevationOfAnotherProcessComesFromItsStatusFile)
    {
        BackgroundChild child({"/bin/sleep", "30"});
        Process other = Process::Get(static_cast<unsigned long>(child.GetPid()));
        ASSERT_NE(other.GetId(), 0u);
        // The child runs with this process's user ids.
        EXPECT_EQ(other.IsElevated(), geteuid() == 0);

        other.Terminate();
        const auto status = child.Wait(std::chrono::seconds(5));
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFSIGNALED(*status));
        // Gone and reaped: no status file to read, so not elevated; the id stays.
        EXPECT_FALSE(other.IsElevated());
        EXPECT_EQ(other.GetId(), static_cast<unsigned long>(child.GetPid()));
        Process none;
        // Terminate on id 0 does nothing and keeps the id at 0.
        none.Terminate();
        EXPECT_EQ(none.GetId(), 0u);
    }

    TEST(Process, KillsFailedStartsAndUnreadableEntriesAreLogged)
    {
        Log::Logger& logger = Tests::AttachLogger(s_application);
        const auto system = static_cast<std::uint32_t>(Log::StreamID::System);
        // Only the System stream passes the mask; the UpdateContext pass makes contexts that
        // already exist pick up the new mask and severities.
        logger.m_streamMask = system;
        logger.m_streamSeverities = {0, 0, system, 0, 0, 0, 0};
        Log::ContextRegistry::ForEachContext(
            [](Log::Context& context) { Log::ContextRegistry::UpdateContext(context); });

        BackgroundChild child({"/bin/sleep", "30"});
        Process other = Process::Get(static_cast<unsigned long>(child.GetPid()));
        const std::string id = std::to_string(child.GetPid());
        Tests::CapturedOutput captured;
        // The order sets up each logged case: a live child is ended, reaped and ended again to
        // fail. It is then checked for elevation once its status file is gone. Reading the name of
        // id 0 and starting a missing file fail as well.
        other.Terminate();
        child.Wait(std::chrono::seconds(5));
        other.Terminate();
        other.IsElevated();
        std::string name = "kept";
        Process().GetName(name);
        TempFolder folder;
        const std::string missing = folder.GetPath() + "/missing";
        EXPECT_EQ(Process::Start(FileSystem::Path(missing), {}).GetId(), 0u);
        const std::string out = captured.Take();
        // Drops the log system before later tests run.
        s_application.m_logSystem.reset();

        // Each line is matched from a closing bracket on, leaving whatever precedes it on the
        // output line out of the match.
        for (const std::string& line : {
                 "] Info: Process '" + id + "' terminated successfully.\n",
                 "] Info: Process '" + id + "' termination failed.\n",
                 "] Warning: Can't access process: " + id + "\n",
                 std::string("] Warning: Failed to get process '0' name: No such file or directory\n"),
                 "] Error: Failed to start process: " + missing + "\n",
             })
        {
            EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
        }
    }

    TEST(ProcessDeathTest, TerminateAllNeedsAName)
    {
        // An empty name fails a parameter check that ends the process.
        EXPECT_DEATH(Process::TerminateAll(""), "Parameter 'filterName' must be non-null and non-empty.");
    }
}
