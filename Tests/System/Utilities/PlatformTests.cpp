/*
 * Tests Platform and its helpers: architecture from machine names, parsing version text, reading
 * os-release files into a dictionary, how InputRequirementCheck owns memory, and the version and
 * label that a separate report program prints. The global new and delete below count live
 * allocations per thread, so the ownership test can see what a check holds. The os-release tests
 * write files into a TempFolder and pass their paths to the parser. The system test needs root and
 * runs the report program over a bind-mounted /etc/os-release.
 */
#include "System/Utilities/Platform.hpp"

#include "Support/BuildTree.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Every allocation of this test program goes through the operators below, so that a test can
// count what an object holds and whether it gives it back.
namespace
{
    // Allocations made and not yet freed by the current thread.
    thread_local long s_liveAllocations = 0;
}

void* operator new(std::size_t size)
{
    // A zero-byte request still needs a unique non-null pointer, and malloc(0) may return null,
    // which this operator would then take for a failure.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
    {
        throw std::bad_alloc();
    }
    ++s_liveAllocations;
    return memory;
}

void operator delete(void* memory) noexcept
{
    // Deleting null frees nothing, so it must not lower the count.
    if (memory != nullptr)
    {
        --s_liveAllocations;
        std::free(memory);
    }
}

void operator delete(void* memory, std::size_t) noexcept
{
    // The sized form forwards here so that each freed block lowers the count once, whichever form
    // is called.
    operator delete(memory);
}

namespace Orvia::Tests
{
    namespace
    {
        using System::Utilities::Platform;
        using Dictionary = std::unordered_map<std::string, std::string>;

        // The dictionary of os-release files with these contents, tried in order; a null content
        // is a file that does not exist.
        class OsReleaseFiles
        {
        public:
            // Each entry gets a path numbered by its index, even when no file is written, so a
            // missing file keeps its place in the order the parser tries.
            explicit OsReleaseFiles(const std::vector<const char*>& contents)
            {
                for (std::size_t index = 0; index < contents.size(); ++index)
                {
                    m_paths.push_back(m_folder.GetPath() + "/os-release-" + std::to_string(index));
                    if (contents[index] != nullptr)
                    {
                        WriteFile(m_paths.back(), contents[index]);
                    }
                }
            }

            bool Parse(Dictionary& dictionary) const
            {
                return System::Utilities::Helpers::ParseOsReleaseDict(dictionary, m_paths);
            }

        private:
            TempFolder m_folder;
            std::vector<std::string> m_paths;
        };

        Dictionary ParseOne(const char* content)
        {
            Dictionary dictionary;
            // The temporary lives until the end of the full expression, so its folder and files
            // still exist while Parse reads them.
            OsReleaseFiles({content}).Parse(dictionary);
            return dictionary;
        }
    }

    TEST(PlatformTest, ArchitectureFollowsTheMachineName)
    {
        const std::pair<const char*, Platform::Architecture> cases[] = {
            {"x86_64", Platform::Architecture::X86_64},    {"amd64", Platform::Architecture::X86_64},
            {"x86_64_v3", Platform::Architecture::X86_64}, {"aarch64", Platform::Architecture::Arm64},
            {"arm64", Platform::Architecture::Arm64},      {"aarch64_be", Platform::Architecture::Arm64},
            {"armv7l", Platform::Architecture::Undefined}, {"i686", Platform::Architecture::Undefined},
            {"", Platform::Architecture::Undefined},       {"X86_64", Platform::Architecture::Undefined},
        };
        for (const auto& [machine, architecture] : cases)
        {
            // Matching is case-sensitive and accepts suffixed names such as x86_64_v3 and
            // aarch64_be, while armv7l and i686 give Undefined.
            EXPECT_EQ(System::Utilities::Helpers::GetArchitectureFromMachine(machine), architecture) << machine;
        }
        utsname names{};
        ASSERT_EQ(uname(&names), 0);
        // The live answer must agree with the helper applied to the kernel's own machine name.
        EXPECT_EQ(Platform::GetArchitecture(), System::Utilities::Helpers::GetArchitectureFromMachine(names.machine));
    }

    TEST(PlatformTest, ParsesVersionTexts)
    {
        // A text gives up to three dot-separated numbers. The first field that is not a number
        // ends parsing and leaves the rest zero, so "3.x.5" gives 3.0.0. A fourth number is
        // dropped, and leading blanks are skipped, as in " 7. 8".
        const std::pair<const char*, Platform::Version> cases[] = {
            {"22.04.3 LTS (Jammy Jellyfish)", {22, 4, 3}},
            {"12 (bookworm)", {12, 0, 0}},
            {"", {0, 0, 0}},
            {"rolling", {0, 0, 0}},
            {"1..2", {1, 0, 0}},
            {"1.2.3.4", {1, 2, 3}},
            {" 7. 8", {7, 8, 0}},
            {"3.x.5", {3, 0, 0}},
            {"4294967297.1", {1, 1, 0}},
            {"99999999999999999999999.1", {0, 0, 0}},
            {"5.", {5, 0, 0}},
        };
        for (const auto& [text, version] : cases)
        {
            const Platform::Version parsed = Platform::ParseVersionString(text);
            EXPECT_EQ(parsed, version) << '"' << text << "\" gave " << parsed.major << '.' << parsed.minor << '.'
                                       << parsed.patch;
        }
    }

    TEST(PlatformTest, ReadsOsReleaseLines)
    {
        // A '#' in the first column marks a comment, but an indented one becomes part of the key.
        // Blanks around key and value, a trailing carriage return and quotes at both ends are
        // trimmed. Lines without '=' or with an empty key are dropped. The first '=' splits the
        // line, so "a=b" stays whole as a value, and the first VERSION wins over the later one.
        const Dictionary dictionary = ParseOne("NAME=\"Ubuntu\"\n"
                                               "VERSION=\"22.04.3 LTS (Jammy Jellyfish)\"\n"
                                               "# VERSION=commented\n"
                                               "  # HASH = not a comment\n"
                                               "VERSION = '9.3'\n"
                                               "ID=ubuntu\r\n"
                                               "no separator here\n"
                                               "\n"
                                               "  =no key\n"
                                               "QUOTED=\"it's \"inner\" text\"\n"
                                               "EMPTY=\n"
                                               "EQUALS=a=b\n"
                                               "LAST=no line feed");
        const Dictionary expected = {
            {"NAME", "Ubuntu"},
            {"VERSION", "22.04.3 LTS (Jammy Jellyfish)"},
            {"# HASH", "not a comment"},
            {"ID", "ubuntu"},
            {"QUOTED", "it's \"inner\" text"},
            {"EMPTY", ""},
            {"EQUALS", "a=b"},
            {"LAST", "no line feed"},
        };
        EXPECT_EQ(dictionary, expected);
    }

    TEST(PlatformTest, ReadsOnlyTheFirstOsReleaseFileThatOpens)
    {
        Dictionary dictionary;
        // A missing file is passed over and the next path is read.
        EXPECT_TRUE(OsReleaseFiles({nullptr, "ID=second\n"}).Parse(dictionary));
        EXPECT_EQ(dictionary, (Dictionary{{"ID", "second"}}));

        dictionary.clear();
        // An empty file that opens still ends the search, so the second file is never read and
        // nothing is parsed.
        EXPECT_FALSE(OsReleaseFiles({"", "ID=second\n"}).Parse(dictionary));
        EXPECT_TRUE(dictionary.empty());

        EXPECT_FALSE(OsReleaseFiles({nullptr, nullptr}).Parse(dictionary));
        EXPECT_TRUE(dictionary.empty());

        // What the dictionary held before counts, and its keys are not replaced.
        dictionary = {{"ID", "before"}};
        // The result follows whether the dictionary holds entries afterwards, so a prefilled one
        // gives true even when no file opens.
        EXPECT_TRUE(OsReleaseFiles({nullptr, nullptr}).Parse(dictionary));
        EXPECT_TRUE(OsReleaseFiles({"ID=after\nNAME=x\n"}).Parse(dictionary));
        EXPECT_EQ(dictionary, (Dictionary{{"ID", "before"}, {"NAME", "x"}}));
    }

    TEST(PlatformTest, AFolderInPlaceOfTheFileGivesNoEntry)
    {
        TempFolder folder;
        Dictionary dictionary;
        const std::vector<std::string> paths = {folder.GetPath()};
        EXPECT_FALSE(System::Utilities::Helpers::ParseOsReleaseDict(dictionary, paths));
    }

    // The check owns one implementation: a move hands it on, and the last holder frees it.
    TEST(PlatformTest, InputRequirementCheckFreesWhatItHoldsOnce)
    {
        // The counter is per thread and the whole test runs on this thread, so allocations made
        // elsewhere do not disturb the differences.
        const long before = s_liveAllocations;
        long held = 0;
        long heldAfterMove = 0;
        {
            Platform::InputRequirementCheck check = Platform::InputRequirementCheck::Create();
            held = s_liveAllocations - before;
            Platform::InputRequirementCheck moved = std::move(check);
            Platform::InputRequirementCheck assigned = Platform::InputRequirementCheck::Create();
            assigned = std::move(moved);
            // Two implementations existed before the assignment, so an unchanged count means the
            // one assigned over was freed.
            heldAfterMove = s_liveAllocations - before;
        }
        EXPECT_GT(held, 0);
        // The assigned-over implementation is freed at once.
        EXPECT_EQ(heldAfterMove, held);
        // Leaving the scope destroys check, moved and assigned, and whatever they still own must
        // all be given back.
        EXPECT_EQ(s_liveAllocations - before, 0);
    }

    // The version and the label from the machine's own os-release file, which a private mount
    // namespace replaces.
    TEST(PlatformTest, VersionAndLabelComeFromTheSystemFile)
    {
        if (geteuid() != 0)
        {
            GTEST_SKIP() << "replacing /etc/os-release in a mount namespace needs root";
        }
        struct Case
        {
            const char* content;
            std::string out;
        };
        // Each expected output is the version as three dotted numbers, then the label. The label
        // is PRETTY_NAME when present and LinuxX11 otherwise, and the version is 0.0.0 when
        // VERSION is missing.
        const Case cases[] = {
            {"PRETTY_NAME=\"Ubuntu 22.04.3 LTS\"\nVERSION=\"22.04.3 LTS (Jammy Jellyfish)\"\n",
             "22.4.3\nUbuntu 22.04.3 LTS\n"},
            {"VERSION=12 (bookworm)\n", "12.0.0\nLinuxX11\n"},
            {"PRETTY_NAME=Rolling\n", "0.0.0\nRolling\n"},
            {"", "0.0.0\nLinuxX11\n"},
        };
        for (const Case& testCase : cases)
        {
            TempFolder folder;
            const std::string file = folder.GetPath() + "/os-release";
            WriteFile(file, testCase.content);
            // unshare -m gives the shell a private mount namespace, so the bind mount hides the
            // real file only from it. $0 and $1 take the file and the program path, and exec makes
            // the program's output and exit code the child's own.
            const ChildResult result =
                RunChild({"unshare", "-m", "sh", "-c", "mount --bind \"$0\" /etc/os-release && exec \"$1\"", file,
                          Orvia::Tests::TestBinDirectory() + "/PlatformReportProgram"});
            // A failure with no output means the namespace or the mount could not be made, not
            // that the report was wrong.
            if (result.exitCode != 0 && result.out.empty())
            {
                GTEST_SKIP() << "no private mount namespace here: " << result.err;
            }
            EXPECT_EQ(result.out, testCase.out) << testCase.content;
        }
    }
}
