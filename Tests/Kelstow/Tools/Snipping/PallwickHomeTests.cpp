#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Kelstow/Tools/Snipping/PallwickFixture.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Pallwick without a usable HOME: the user folder, and with it the default output folder, does
// not exist. The snips would have nowhere to go, so a run without -o ends before any window
// opens; with -o it runs as usual.
namespace Orvia::Tests
{
    namespace
    {
        std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& folder)
        {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            {
                files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            return files;
        }

        // The program under a name of its own, started from a working folder of the test's
        // own, on a small screen whose top-level windows this test's connection watches.
        class PallwickHomeTest : public PallwickFixture
        {
        protected:
            explicit PallwickHomeTest(XServerOptions server = PallwickServer()) : PallwickFixture(std::move(server)) {}

            void SetUp() override
            {
                PallwickFixture::SetUp();
                WatchTopLevelWindows();
            }

            // HOME as the row gives it: std::nullopt removes the variable.
            ChildOptions Options(const std::optional<std::string>& home) const
            {
                ChildOptions options;
                options.environment["HOME"] = home;
                options.workingDirectory = m_current.GetPath();
                options.timeout = 30s;
                return options;
            }

            // Whether a top-level window was created since the watch began.
            bool AnyWindowCreated()
            {
                XSync(m_user.get(), False);
                XEvent event;
                return XCheckTypedEvent(m_user.get(), CreateNotify, &event) != 0;
            }

            const std::string& Current() const { return m_current.GetPath(); }

        private:
            TempFolder m_current;
        };

        struct UnusableHome
        {
            const char* name;
            // Makes the folders the row needs and gives HOME's value, or std::nullopt to unset it.
            std::optional<std::string> (*make)(const std::string& scratch, const std::string& current);
        };

        std::ostream& operator<<(std::ostream& stream, const UnusableHome& home)
        {
            return stream << home.name;
        }

        const UnusableHome s_unusableHomes[] = {
            {"Unset", [](const std::string&, const std::string&) -> std::optional<std::string> { return std::nullopt; }},
            {"Empty", [](const std::string&, const std::string&) -> std::optional<std::string> { return ""; }},
            // An existing folder, named from the current folder.
            {"Relative",
             [](const std::string&, const std::string& current) -> std::optional<std::string> {
                 std::filesystem::create_directory(current + "/home");
                 return "home";
             }},
            {"Missing", [](const std::string& scratch, const std::string&) -> std::optional<std::string> {
                 return scratch + "/missing";
             }},
            {"RegularFile",
             [](const std::string& scratch, const std::string&) -> std::optional<std::string> {
                 WriteFile(scratch + "/file", "");
                 return scratch + "/file";
             }},
            // An existing absolute folder whose name is not UTF-8.
            {"NotUtf8",
             [](const std::string& scratch, const std::string&) -> std::optional<std::string> {
                 std::filesystem::create_directory(scratch + "/\xff\xfe");
                 return scratch + "/\xff\xfe";
             }},
        };

        // No run of the table opens a window: the server goes without OpenGL.
        XServerOptions ServerWithoutOpenGl()
        {
            XServerOptions options = PallwickServer();
            options.openGl = false;
            return options;
        }

        class PallwickUnusableHomeTest : public PallwickHomeTest, public ::testing::WithParamInterface<UnusableHome>
        {
        protected:
            PallwickUnusableHomeTest() : PallwickHomeTest(ServerWithoutOpenGl()) {}
        };
    }

    TEST_P(PallwickUnusableHomeTest, WithoutOutputFolderEndsBeforeAnyWindow)
    {
        const std::optional<std::string> home = GetParam().make(Scratch(), Current());
        const std::vector<std::filesystem::path> scratchBefore = FilesBelow(Scratch());
        const std::vector<std::filesystem::path> currentBefore = FilesBelow(Current());

        const ChildResult result = StartWithOptions({"-s", "true"}, Options(home)).Finish();

        EXPECT_EQ(result.exitCode, 253);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to initialize systems", -3));
        EXPECT_NE(result.out.find("Error: Failed to create output directory: \"\"\n"), std::string::npos)
            << result.out;
        EXPECT_FALSE(AnyWindowCreated());
        // Nothing went to the current folder, nor to where HOME points.
        EXPECT_EQ(FilesBelow(Current()), currentBefore);
        EXPECT_EQ(FilesBelow(Scratch()), scratchBefore);
    }

    INSTANTIATE_TEST_SUITE_P(Homes, PallwickUnusableHomeTest, ::testing::ValuesIn(s_unusableHomes),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST_F(PallwickHomeTest, WithoutHomeAnOutputFolderStillRuns)
    {
        const std::string folder = Scratch() + "/snips";
        BackgroundChild& program = StartWithOptions({"-o", folder}, Options(std::nullopt));
        EXPECT_TRUE(WaitForDrawnOverlay().has_value());
        // The watch the table relies on sees the program's window.
        EXPECT_TRUE(AnyWindowCreated());
        ASSERT_TRUE(EndWithEscape());
        const ChildResult& result = program.Finish();

        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Success", 0));
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(FilesBelow(folder).empty());
        EXPECT_TRUE(FilesBelow(Current()).empty());
        // Without a user folder there is no log file, and the log says so.
        EXPECT_NE(result.out.find("] No log file: the log goes to standard output only.\n"), std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("Using '"), std::string::npos) << result.out;
    }
}
