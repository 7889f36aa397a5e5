#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Kelstow/Tools/Snipping/PallwickFixture.hpp"
#include "Multimedia/PngTestFile.hpp"
#include "Support/BuildTree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Pallwick against inputs that claim far more than they hold: a few bytes of image that claim
// gigabytes, and a configuration file of gigabytes. Each costs what the file can hold, not what
// it claims, and the run ends or goes on as with any other unusable input.
namespace Orvia::Tests
{
    namespace
    {
        // What a run cost, as /usr/bin/time measures its child. Its peak memory is what taking a
        // claim costs, and what shows it on any machine; processor time varies with the machine
        // and its load, and is left to the benchmarks.
        struct Cost
        {
            std::uint64_t peakKibibytes = 0;
        };

        class PallwickHostileInputTest : public PallwickFixture
        {
        protected:
            // The run with its peak resident memory.
            ChildResult RunMeasured(const std::vector<std::string>& arguments, Cost& cost)
            {
                const std::string costFile = Scratch() + "/cost";
                ChildOptions options;
                options.launcher = {"/usr/bin/time", "-f", "%M", "-o", costFile};
                options.timeout = 60s;
                const ChildResult result = StartWithOptions(arguments, options).Finish();
                // The measure is the file's last line: a line on the exit status may come first.
                std::ifstream stream(costFile);
                std::string last;
                for (std::string line; std::getline(stream, line);)
                {
                    last = line;
                }
                std::istringstream fields(last);
                fields >> cost.peakKibibytes;
                return result;
            }
        };

        class PallwickChunkClaimTest : public PallwickHostileInputTest, public ::testing::WithParamInterface<const char*>
        {
        };
    }

    // 41 bytes: a 1 x 1 image's header, then a text or suggested-palette chunk that claims
    // 0x7FFFFFFF bytes where the file ends. Taking the claim first cost 2 GiB and seconds.
    TEST_P(PallwickChunkClaimTest, FailsToLoadAtOnceWithoutTakingTheClaim)
    {
        const std::string file = Scratch() + "/claim.png";
        WriteChunkClaimPngTestFile(file, GetParam());
        ASSERT_EQ(std::filesystem::file_size(file), 41U);

        Cost cost;
        const ChildResult result = RunMeasured({"-f", file}, cost);

        EXPECT_EQ(result.exitCode, 254) << result.err;
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to load file", -2));
        EXPECT_GT(cost.peakKibibytes, 0U) << "no measure of the run";
        EXPECT_LT(cost.peakKibibytes, 100U * 1024U);
    }

    INSTANTIATE_TEST_SUITE_P(Chunks, PallwickChunkClaimTest, ::testing::Values("zTXt", "iTXt", "tEXt", "sPLT"),
                             [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

    // A sparse file of 6 GB, under an address space of 3 GB: read whole, it ended the run with
    // an unhandled allocation failure. It is not read; the run goes on with the defaults.
    TEST_F(PallwickHostileInputTest, ConfigurationFileOfGigabytesIsPassedOverWithAWarning)
    {
        if (Orvia::Tests::RunsUnderSanitizers())
        {
            GTEST_SKIP() << "the address sanitizer reserves far more address space than the limit leaves";
        }
        const std::string file = Scratch() + "/config.json";
        WriteFile(file, "");
        std::filesystem::resize_file(file, 6'000'000'000);

        ChildOptions options;
        options.launcher = {"/usr/bin/prlimit", "--as=3000000000", "--"};
        options.timeout = 45s;
        BackgroundChild& program = StartWithOptions({"-c", file}, options);
        // The overlay takes keys once its frame loop runs.
        ASSERT_TRUE(EndWithEscape(30));
        const ChildResult& result = program.Finish();

        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Success", 0));
        EXPECT_NE(result.err.find("Warning: Configuration file '" + file +
                                  "' holds 6000000000 bytes, more than the 1048576 a configuration file may "
                                  "hold: it is not loaded.\n"),
                  std::string::npos)
            << result.err;
    }
}
