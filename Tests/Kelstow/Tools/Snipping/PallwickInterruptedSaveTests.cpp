#include "Kelstow/Tools/Snipping/PallwickRunFixture.hpp"
#include "Multimedia/Bitmap.hpp"
#include "Support/TestBitmap.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace Orvia::Tests
{
    namespace
    {
        using namespace std::chrono_literals;

        // What the output folder holds once the program is gone.
        enum class Outcome
        {
            Nothing,
            ImageAlone,
            ImageAndDocument,
            // The whole image under its hidden name, ".NAME.NUMBER.tmp", between its link and
            // its rename.
            HiddenImage,
        };

        // A moment of a save. A file is written unnamed, flushed (fsync), linked under a hidden
        // name (linkat) and renamed to its own (renameat). A snip's save makes, in order: the
        // document, written and flushed (fsync 1); the image, written (write), flushed (fsync 2),
        // linked (linkat 1) and renamed (renameat 1); then the document is flushed again, linked
        // and renamed (fsync 3, linkat 2, renameat 2). The first save of an annotation file
        // writes the capture (write), flushes it (fsync 1), links and renames it (linkat 1,
        // renameat 1), then does the same with the document (fsync 2, linkat 2, renameat 2).
        // Strace sends the signal when the program enters the `occurrence`-th call of `syscall`
        // (counted from its attach, in the thread that saves): SIGKILL then ends it before the
        // call, SIGTERM is handled when the call returns. With no occurrence, strace slows every
        // write down and the test sends the signal once the image is partly written.
        struct MomentCase
        {
            const char* name;
            bool annotation;
            const char* syscall;
            int occurrence;
            int signal;
            // What strace shows last, after the output folder: the file or the name it is about.
            const char* call;
            Outcome outcome;
        };

        void PrintTo(const MomentCase& value, std::ostream* stream)
        {
            *stream << value.name;
        }

        // A file without a name shows in /proc as "#" and its inode number.
        constexpr const char* s_unnamed = "/#";

        const MomentCase s_moments[] = {
            {"KillBeforeTheDocumentIsFlushed", false, "fsync", 1, SIGKILL, s_unnamed, Outcome::Nothing},
            {"KillWhileTheImageIsWritten", false, "write", 0, SIGKILL, s_unnamed, Outcome::Nothing},
            {"TermWhileTheImageIsWritten", false, "write", 0, SIGTERM, s_unnamed, Outcome::Nothing},
            {"KillBeforeTheImageIsFlushed", false, "fsync", 2, SIGKILL, s_unnamed, Outcome::Nothing},
            {"TermAfterTheImageIsFlushed", false, "fsync", 2, SIGTERM, s_unnamed, Outcome::Nothing},
            {"KillBeforeTheImageIsLinked", false, "linkat", 1, SIGKILL, ".png.", Outcome::Nothing},
            {"KillBeforeTheImageIsRenamed", false, "renameat", 1, SIGKILL, ".png\"", Outcome::HiddenImage},
            {"TermAfterTheImageIsNamed", false, "renameat", 1, SIGTERM, ".png\"", Outcome::ImageAlone},
            {"KillBeforeTheDocumentIsLinked", false, "linkat", 2, SIGKILL, ".json.", Outcome::ImageAlone},
            {"TermAfterTheDocumentIsNamed", false, "renameat", 2, SIGTERM, ".json\"", Outcome::ImageAndDocument},
            {"AnnotationKillWhileTheCaptureIsWritten", true, "write", 0, SIGKILL, s_unnamed, Outcome::Nothing},
            {"AnnotationKillBeforeTheCaptureIsLinked", true, "linkat", 1, SIGKILL, ".png.", Outcome::Nothing},
            {"AnnotationKillBeforeTheDocumentIsFlushed", true, "fsync", 2, SIGKILL, s_unnamed, Outcome::ImageAlone},
            {"AnnotationTermAfterTheDocumentIsNamed", true, "renameat", 2, SIGTERM, ".json\"",
             Outcome::ImageAndDocument},
        };

        // The most bytes written so far to a file without a name in `folder` that the process
        // holds open.
        std::uint64_t UnnamedBytesWritten(int pid, const std::string& folder)
        {
            const std::string process = "/proc/" + std::to_string(pid);
            std::error_code error;
            std::uint64_t most = 0;
            for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", error))
            {
                const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
                if (error || !target.starts_with(folder + s_unnamed))
                {
                    continue;
                }
                std::ifstream info(process + "/fdinfo/" + entry.path().filename().string());
                for (std::string line; std::getline(info, line);)
                {
                    if (line.starts_with("pos:"))
                    {
                        most = std::max<std::uint64_t>(most, std::stoull(line.substr(4)));
                    }
                }
            }
            return most;
        }

        // Whether every thread of the process is traced by `tracer`.
        bool IsTracedBy(int pid, int tracer)
        {
            const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
            std::error_code error;
            bool any = false;
            for (const auto& task : std::filesystem::directory_iterator(tasks, error))
            {
                std::ifstream status(task.path() / "status");
                bool traced = false;
                for (std::string line; std::getline(status, line);)
                {
                    traced = traced || line == "TracerPid:\t" + std::to_string(tracer);
                }
                if (!traced)
                {
                    return false;
                }
                any = true;
            }
            return any && !error;
        }

        // The last call strace printed before the signal reached the program.
        std::string LastCall(const std::string& log)
        {
            std::string last;
            std::istringstream lines(log);
            for (std::string line; std::getline(lines, line);)
            {
                if (line.find("--- SIG") != std::string::npos || line.find("+++ ") != std::string::npos)
                {
                    break;
                }
                last = line;
            }
            return last;
        }

        // A selection of almost the whole display, saved as a snip or as the first entry of an
        // annotation file, from a loaded file of noise, which does not compress: the image takes
        // hundreds of writes. Strace attaches once the overlay is up.
        class PallwickInterruptedSaveTest : public PallwickRunTest, public ::testing::WithParamInterface<MomentCase>
        {
        protected:
            static Multimedia::Bitmap MakeNoise()
            {
                const Bytes noise = NoiseBytes(std::size_t(s_screenWidth) * s_screenHeight * 4);
                return MakeBitmap(s_screenWidth, s_screenHeight, 32,
                                  [&](std::size_t index) { return index % 4 == 3 ? 0xFF : noise[index]; });
            }

            // From the top-left corner to the last pixel but one of the bottom-right corner: the
            // guide line in the last column shows that the program followed the pointer there.
            // The horizontal one lies under the selection's outline then.
            void SelectAlmostTheWholeDisplay()
            {
                MovePointerTo(1, 1);
                MoveBy(-1, -1);
                Button(1, true);
                XTestFakeRelativeMotionEvent(User(), s_screenWidth - 2, s_screenHeight - 2, CurrentTime);
                XSync(User(), False);
                EXPECT_TRUE(Eventually([&] { return IsAll(Geometry{s_screenWidth - 1, 0, 1, 1}, 0xFFFFFF); }));
                Button(1, false);
            }

            const Multimedia::Bitmap m_picture = MakeNoise();
        };
    }

    TEST_P(PallwickInterruptedSaveTest, LeavesOnlyFinishedFiles)
    {
        const MomentCase& moment = GetParam();
        // Yama lets only root attach to a process that is not the tracer's descendant.
        std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
        int restriction = 0;
        if (::geteuid() != 0 && scope >> restriction && restriction != 0)
        {
            GTEST_SKIP() << "attaching strace to the running program needs root here";
        }
        const std::string file = Scratch() + "/picture.png";
        ASSERT_TRUE(m_picture.SaveAsPng(file));
        const std::string folder = Scratch() + "/snips";
        const std::string log = Scratch() + "/strace.log";

        BackgroundChild& program =
            Start({"-f", file, "-o", folder, moment.annotation ? "-a" : "-s", "true"});
        ASSERT_TRUE(WaitForOverlay().has_value());
        const std::string injection =
            moment.occurrence == 0 ? ":delay_exit=50ms"
                                   : std::string(":signal=SIG") + sigabbrev_np(moment.signal) +
                                         ":when=" + std::to_string(moment.occurrence);
        BackgroundChild tracer({"strace", "-f", "-qq", "-y", "-o", log, "-e", std::string("trace=") + moment.syscall,
                                "-e", std::string("inject=") + moment.syscall + injection, "-p",
                                std::to_string(program.GetPid())});
        ASSERT_TRUE(Eventually([&] { return IsTracedBy(program.GetPid(), tracer.GetPid()); }))
            << "strace did not attach: " << tracer.GetErrors();

        SelectAlmostTheWholeDisplay();
        if (moment.occurrence == 0)
        {
            // Past the document and a few writes of the image, far from its end.
            EXPECT_TRUE(Eventually([&] { return UnnamedBytesWritten(program.GetPid(), folder) >= 65536; }));
            ::kill(program.GetPid(), moment.signal);
        }
        const ChildResult& result = program.Finish();
        tracer.Finish();
        // SIGTERM goes through the program's handler, which reports it.
        EXPECT_FALSE(result.exitCode.has_value()) << result.out;
        EXPECT_EQ(result.out.find("Signal 'SIGTERM' was raised") != std::string::npos, moment.signal == SIGTERM)
            << result.out;
        const std::string call = LastCall(ReadFile(log));
        const std::size_t inFolder = call.find(folder);
        EXPECT_TRUE(call.find(std::string(moment.syscall) + "(") != std::string::npos &&
                    inFolder != std::string::npos && call.find(moment.call, inFolder) != std::string::npos)
            << call;

        // Nothing partial: whole files under their own names, or nothing; only a kill between a
        // file's link and its rename leaves it whole under its hidden name.
        const std::vector<std::filesystem::path> files = FilesIn(folder);
        std::vector<std::string> names;
        for (const std::filesystem::path& path : files)
        {
            names.push_back(path.filename().string());
        }
        std::vector<std::filesystem::path> images = FilesWithExtension(folder, ".png");
        const std::vector<std::filesystem::path> documents = FilesWithExtension(folder, ".json");
        switch (moment.outcome)
        {
        case Outcome::Nothing: EXPECT_EQ(names, std::vector<std::string>{}); return;
        case Outcome::HiddenImage:
            ASSERT_EQ(names.size(), 1u);
            EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\.\{[0-9A-F-]{36}\}\.png\.[0-9]+\.tmp)")))
                << names[0];
            images = files;
            break;
        case Outcome::ImageAlone:
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(files, images);
            break;
        case Outcome::ImageAndDocument:
            ASSERT_EQ(images.size(), 1u);
            ASSERT_EQ(documents.size(), 1u);
            EXPECT_EQ(files.size(), 2u);
            EXPECT_EQ(images[0].stem(), documents[0].stem());
            break;
        }
        Multimedia::Bitmap snip;
        ASSERT_TRUE(snip.LoadFromPng(images[0]));
        EXPECT_GE(snip.GetWidth(), s_screenWidth - 2);
        EXPECT_GE(snip.GetHeight(), s_screenHeight - 2);
        const Multimedia::Bitmap expected = m_picture.GetSubBitmap(0, 0, snip.GetWidth(), snip.GetHeight());
        ASSERT_EQ(snip.GetSize(), expected.GetSize());
        EXPECT_EQ(std::memcmp(snip.GetData(), expected.GetData(), expected.GetSize()), 0);
        if (!documents.empty())
        {
            const rapidjson::Document document = ParseJson(ReadFile(documents[0]));
            ASSERT_FALSE(document.HasParseError());
            EXPECT_EQ(std::string(document["id"].GetString()), documents[0].stem().string());
            EXPECT_EQ(document["image"]["size"]["width"].GetInt(), snip.GetWidth());
            EXPECT_EQ(document["image"]["size"]["height"].GetInt(), snip.GetHeight());
        }
    }

    INSTANTIATE_TEST_SUITE_P(, PallwickInterruptedSaveTest, ::testing::ValuesIn(s_moments),
                             [](const auto& info) { return std::string(info.param.name); });
}
