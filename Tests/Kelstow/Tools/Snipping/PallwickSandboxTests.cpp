#include "Kelstow/Tools/Snipping/PallwickRunFixture.hpp"
#include "Multimedia/Bitmap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// The real program in a sandbox of its own, as a container or a sandboxed desktop runs it: its
// System V shared memory is not the X server's, and the server's holds segments of the same ids.
namespace Orvia::Tests
{
    namespace
    {
        // Runs the rest of the line in an IPC namespace of its own that holds System V segments
        // 0 to 31, each large enough for a grab of the whole screen.
        const std::vector<std::string> s_namespaceWithSegments = {
            "unshare", "-i", "sh", "-c",
            "for id in $(seq 0 31); do echo $id > /proc/sys/kernel/shm_next_id && ipcmk -M 4194304 >/dev/null "
            "|| exit 1; done; exec \"$@\"",
            "sh"};

        // Runs the rest of the line in an IPC namespace of its own. Mesa's software renderer
        // presents its frames through System V segments too, which the server would resolve to
        // its own segments just the same. The overlay is a row taller than the screen: a limit of
        // one screen's grab refuses Mesa's segments, so that its frames go over the socket, and
        // still lets in a segment for the grab of the whole screen.
        const std::vector<std::string> s_sandbox = {
            "unshare", "-i", "sh", "-c",
            "echo " + std::to_string(s_screenWidth * s_screenHeight * 4) +
                " > /proc/sys/kernel/shmmax && exec \"$@\"",
            "sh"};

        // How the program reaches the server.
        struct SandboxCase
        {
            const char* name;
            std::vector<std::string> serverArguments;
            bool overTcp;
        };

        void PrintTo(const SandboxCase& sandboxCase, std::ostream* stream)
        {
            *stream << sandboxCase.name;
        }

        class PallwickSandboxTest : public PallwickRunTest, public ::testing::WithParamInterface<SandboxCase>
        {
        protected:
            PallwickSandboxTest() : PallwickRunTest(SandboxServer(GetParam())) {}

            static XServerOptions SandboxServer(const SandboxCase& sandboxCase)
            {
                XServerOptions options = PallwickServer(s_screen, sandboxCase.serverArguments);
                options.launcher = s_namespaceWithSegments;
                return options;
            }
        };
    }

    // The snip holds the screen's pixels, whether the grab shares memory with the server or goes
    // over the socket.
    TEST_P(PallwickSandboxTest, SnipHoldsTheScreensPixels)
    {
        PaintDesktop(DistinctPixel);
        // All but a few pixels at the edges, where the selection's outline would hide the guide
        // lines that show the program followed the pointer.
        const Geometry area{4, 4, s_screenWidth - 8, s_screenHeight - 8};
        const std::vector<std::uint32_t> seen = ScreenPixels(area);
        ASSERT_EQ(seen.size(), std::size_t(area.width) * std::size_t(area.height));

        std::map<std::string, std::string> environment;
        if (GetParam().overTcp)
        {
            environment["DISPLAY"] = "127.0.0.1" + Server().GetDisplayName();
        }
        MovePointerTo(s_screenWidth / 2, s_screenHeight / 2);
        const std::string folder = Scratch() + "/sandboxed";
        BackgroundChild& program = Start({"-s", "true", "-o", folder}, environment, s_sandbox);
        ASSERT_TRUE(WaitForOverlay().has_value());
        Drag(area.x - s_screenWidth / 2, area.y - s_screenHeight / 2, area.width, area.height);
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LastJsonDocument(result.out), s_success);

        ExpectOneSnipOf(folder, area, seen);
    }

    INSTANTIATE_TEST_SUITE_P(, PallwickSandboxTest,
                             ::testing::Values(SandboxCase{"SharedMemory", {}, false},
                                               SandboxCase{"WithoutMitShm", {"-extension", "MIT-SHM"}, false},
                                               SandboxCase{"OverTcp", {"-listen", "tcp"}, true}),
                             [](const ::testing::TestParamInfo<SandboxCase>& info) { return info.param.name; });
}
