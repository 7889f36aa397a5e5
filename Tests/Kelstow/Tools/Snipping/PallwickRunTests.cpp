#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Kelstow/Tools/Snipping/PallwickRunFixture.hpp"
#include "Multimedia/Bitmap.hpp"
#include "Multimedia/BmpTestFile.hpp"
#include "Multimedia/PngTestFile.hpp"
#include "Support/BuildTree.hpp"
#include "Support/Fifo.hpp"
#include "Support/TestBitmap.hpp"
#include "Support/XServer.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    // Xvfb puts the pointer in the middle of the screen; the drags below start from there.
    constexpr int s_centreX = s_screenWidth / 2;
    constexpr int s_centreY = s_screenHeight / 2;

    TEST_F(PallwickRunTest, OverlayCoversTheDisplayFromOnePixelAboveAndEscapeEndsWithoutFiles)
    {
        BackgroundChild& program = Start({});
        const std::optional<Geometry> overlay = WaitForOverlay();
        ASSERT_TRUE(overlay.has_value());
        EXPECT_EQ(*overlay, (Geometry{0, -1, s_screenWidth, s_screenHeight + 1}));

        // Pressing Escape alone does not end the run; releasing it does. The press itself shows
        // nothing: the guide lines following a move show that it was handled.
        Key(XK_Escape, true);
        MoveBy(10, 0);
        EXPECT_TRUE(program.IsRunning());
        Key(XK_Escape, false);
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(LastJsonDocument(result.out), s_success);
        EXPECT_NE(result.out.find("v0.3.0.0 Preview started."), std::string::npos);
        // The default folder is made even when nothing is saved in it.
        EXPECT_TRUE(std::filesystem::is_directory(DefaultFolder("Screenshots")));
        EXPECT_TRUE(FilesIn(DefaultFolder("Screenshots")).empty());
        EXPECT_FALSE(HasWindows());
    }

    class PallwickTwoMonitorTest : public PallwickRunTest
    {
    protected:
        PallwickTwoMonitorTest() : PallwickRunTest(PallwickServer("3840x1080x24")) {}
    };

    TEST_F(PallwickTwoMonitorTest, OverlayOpensOnTheDisplayUnderThePointer)
    {
        Server().SetTwoMonitors();
        MovePointerTo(2500, 500);
        BackgroundChild& program = Start({});
        const std::optional<Geometry> overlay = WaitForOverlay();
        ASSERT_TRUE(overlay.has_value());
        EXPECT_EQ(*overlay, (Geometry{1920, -1, 1920, 1081}));
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // A selection drawn with the left button or with the Space key held.
    TEST_F(PallwickRunTest, OneShotSavesTheFirstSelectionAndEnds)
    {
        for (const bool withSpace : {false, true})
        {
            SCOPED_TRACE(withSpace ? "Space" : "left button");
            const std::string folder = Scratch() + (withSpace ? "/space" : "/button") + "/deeper";
            BackgroundChild& program = Start({"-s", "true", "-o", folder, "-t", "bmp"});
            ASSERT_TRUE(WaitForOverlay().has_value());
            if (withSpace)
            {
                // The first run's drag left the pointer elsewhere: start again from the middle.
                MovePointerTo(s_centreX, s_centreY);
                MoveBy(-300, -200);
                Key(XK_space, true);
                MoveBy(200, 150);
                Key(XK_space, false);
            }
            else
            {
                Drag(-300, -200, 200, 150);
            }
            const ChildResult& result = program.Finish();
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(LastJsonDocument(result.out), s_success);

            rapidjson::Document document;
            ASSERT_NO_FATAL_FAILURE(ExpectOneSnipPair(folder, ".bmp", 200, 150, document));
            EXPECT_EQ(document["image"]["size"]["width"].GetInt(), 200);
            EXPECT_EQ(document["image"]["size"]["height"].GetInt(), 150);
            EXPECT_FALSE(document["image"].HasMember("mask"));
        }
    }

    // Only a lower-case b as the first letter of the file type selects BMP, and a Delay is read
    // up to its first non-digit. The log names its file once the logger is up. Each file type is
    // a run of its own, so that the cases run side by side.
    struct TypeCase
    {
        const char* fileType;
        const char* extension;
        std::string magic;
    };

    void PrintTo(const TypeCase& typeCase, std::ostream* stream)
    {
        *stream << typeCase.fileType;
    }

    class PallwickFileTypeTest : public PallwickRunTest, public ::testing::WithParamInterface<TypeCase>
    {
    };

    TEST_P(PallwickFileTypeTest, FileTypeFollowsItsFirstLetterAndDelayItsLeadingNumber)
    {
        const TypeCase& typeCase = GetParam();
        const std::string folder = Scratch() + "/" + typeCase.fileType;
        BackgroundChild& program = Start({"-s", "true", "-o", folder, "-t", typeCase.fileType, "-d", "250ms"});
        ASSERT_TRUE(WaitForOverlay().has_value());
        MovePointerTo(s_centreX, s_centreY);
        Drag(-300, -200, 20, 10);
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LastJsonDocument(result.out), s_success);

        const std::vector<std::filesystem::path> images = FilesWithExtension(folder, typeCase.extension);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(FilesWithExtension(folder, ".json").size(), 1u);
        EXPECT_EQ(FilesIn(folder).size(), 2u);
        EXPECT_TRUE(ReadFile(images[0].string()).starts_with(typeCase.magic));

        const std::string marker = "] Using '";
        const std::size_t start = result.out.find(marker);
        ASSERT_NE(start, std::string::npos) << result.out;
        const std::size_t end = result.out.find("'.\n", start);
        ASSERT_NE(end, std::string::npos) << result.out;
        const std::string logFile = result.out.substr(start + marker.size(), end - start - marker.size());
        EXPECT_TRUE(logFile.starts_with(Home() + "/")) << logFile;
        EXPECT_TRUE(std::filesystem::is_regular_file(logFile)) << logFile;
    }

    INSTANTIATE_TEST_SUITE_P(, PallwickFileTypeTest,
                             ::testing::Values(TypeCase{"b", ".bmp", "BM"}, TypeCase{"bitmap", ".bmp", "BM"},
                                               TypeCase{"BMP", ".png", "\x89PNG"}),
                             [](const ::testing::TestParamInfo<TypeCase>& info) {
                                 return std::string(info.param.fileType) + "_" + std::to_string(info.index);
                             });

    TEST_F(PallwickRunTest, WithoutOneShotEverySelectionIsSavedUntilEscape)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        Drag(-300, -200, 100, 50);
        Drag(100, 100, 40, 30);
        const std::string folder = DefaultFolder("Screenshots");
        EXPECT_TRUE(Eventually([&] { return FilesWithExtension(folder, ".json").size() == 2; }));
        EXPECT_TRUE(program.IsRunning());
        TapEscape();
        const ChildResult& result = program.Finish();
        EXPECT_EQ(LastJsonDocument(result.out), s_success);

        const std::vector<std::filesystem::path> images = FilesWithExtension(folder, ".png");
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(FilesWithExtension(folder, ".json").size(), 2u);
        std::vector<std::pair<int, int>> sizes;
        for (const std::filesystem::path& image : images)
        {
            Multimedia::Bitmap snip;
            ASSERT_TRUE(snip.LoadFromFile(image));
            sizes.emplace_back(snip.GetWidth(), snip.GetHeight());
            std::filesystem::path document = image;
            EXPECT_TRUE(std::filesystem::exists(document.replace_extension(".json")));
        }
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{40, 30}, {100, 50}}));
    }

    // Only the left button draws: releasing the right one drops the selection in progress, and
    // the left button's later release then finds none.
    TEST_F(PallwickRunTest, RightButtonDropsTheSelection)
    {
        BackgroundChild& program = Start({"-s", "true"});
        ASSERT_TRUE(WaitForOverlay().has_value());
        MoveBy(-300, -200);
        Button(1, true);
        MoveBy(200, 150);
        Button(3, true);
        Button(3, false);
        Button(1, false);
        // A saved snip would have ended the run; the guide lines following a move show that the
        // release was handled.
        MoveBy(10, 10);
        EXPECT_TRUE(program.IsRunning());
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
        EXPECT_TRUE(FilesIn(DefaultFolder("Screenshots")).empty());
    }

    TEST_F(PallwickRunTest, AnnotationModeKeepsTheCaptureAndOneFileOfEverySelection)
    {
        BackgroundChild& program = Start({"-a", "true"});
        ASSERT_TRUE(WaitForOverlay().has_value());
        Drag(-300, -200, 100, 50);
        Drag(100, 100, 40, 30);
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);

        const std::string folder = DefaultFolder("Annotations");
        const std::vector<std::filesystem::path> images = FilesWithExtension(folder, ".png");
        const std::vector<std::filesystem::path> documents = FilesWithExtension(folder, ".json");
        ASSERT_EQ(images.size(), 1u);
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_EQ(images[0].stem(), documents[0].stem());
        Multimedia::Bitmap capture;
        ASSERT_TRUE(capture.LoadFromFile(images[0]));
        EXPECT_EQ(capture.GetWidth(), s_screenWidth);
        EXPECT_EQ(capture.GetHeight(), s_screenHeight);

        const rapidjson::Document document = ParseJson(ReadFile(documents[0]));
        ASSERT_FALSE(document.HasParseError());
        EXPECT_EQ(document["image"]["size"]["width"].GetInt(), s_screenWidth);
        const auto& annotations = document["annotations"];
        ASSERT_EQ(annotations.Size(), 2u);
        const int expected[2][4] = {{100, 100, 200, 150}, {300, 250, 340, 280}};
        for (rapidjson::SizeType index = 0; index < 2; ++index)
        {
            const auto& rectangle = annotations[index]["rectangle"];
            EXPECT_EQ(rectangle["xmin"].GetInt(), expected[index][0]);
            EXPECT_EQ(rectangle["ymin"].GetInt(), expected[index][1]);
            EXPECT_EQ(rectangle["xmax"].GetInt(), expected[index][2]);
            EXPECT_EQ(rectangle["ymax"].GetInt(), expected[index][3]);
        }
    }

    // The saved file's path shows around 0.15 of the height above the bottom, and goes after its
    // second while the run goes on. The band looked at lies right of the vertical guide line at the pointer
    // (x 300 after the drag) and below the horizontal one and the magnifier.
    TEST_F(PallwickRunTest, PopupShowsTheSavedPathForASecond)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        const Geometry textBand{320, s_screenHeight - 120, s_screenWidth - 330, 60};
        Drag(-300, -200, 200, 150);
        EXPECT_TRUE(Eventually([&] { return IsDrawn(textBand); }));
        EXPECT_TRUE(Eventually([&] { return !IsDrawn(textBand); }));
        EXPECT_TRUE(program.IsRunning());
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // Snips that could never be saved are not worth a run: it ends before any window opens.
    TEST_F(PallwickRunTest, OutputFolderThatCannotBeMadeEndsBeforeAnyWindow)
    {
        const std::string file = Scratch() + "/file";
        WriteFile(file, "");
        BackgroundChild& program = Start({"-o", file + "/snips", "-s", "true"});
        EXPECT_FALSE(ShowsAWindowBeforeTheEnd());
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 253);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to initialize systems", -3));
        EXPECT_NE(result.out.find("Error: Failed to create output directory: \"" + file + "/snips\"\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(FilesIn(Scratch()), std::vector<std::filesystem::path>{file});
    }

    // An output folder whose path is just under PATH_MAX (4096 bytes with the NUL), given whole
    // or from the current folder, takes the pair as a short one does, though the whole path of a
    // file in it is too long. One of 4096 bytes cannot be made: the run ends before any window.
    TEST_F(PallwickRunTest, OutputFolderPathUpToTheLimitTakesThePair)
    {
        struct LengthCase
        {
            const char* name;
            std::string folder;
            bool relative;
            bool saved;
        };
        const LengthCase cases[] = {
            {"whole path of 4095 bytes", NestedFolderPath(Scratch() + "/whole", 4095), false, true},
            {"4070 bytes from the current folder", NestedFolderPath("relative", 4070), true, true},
            {"whole path of 4096 bytes", NestedFolderPath(Scratch() + "/limit", 4096), false, false},
        };
        const HeldFolder scratch(Scratch());
        for (const LengthCase& lengthCase : cases)
        {
            SCOPED_TRACE(lengthCase.name);
            ChildOptions options;
            options.workingDirectory = Scratch();
            options.timeout = 15s;
            MovePointerTo(s_centreX, s_centreY);
            BackgroundChild& program = StartWithOptions({"-s", "true", "-o", lengthCase.folder}, std::move(options));
            if (!lengthCase.saved)
            {
                EXPECT_FALSE(ShowsAWindowBeforeTheEnd());
                const ChildResult& result = program.Finish();
                EXPECT_EQ(result.exitCode, 253);
                EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to initialize systems", -3));
                EXPECT_NE(result.out.find("Error: Failed to create output directory: \"" + lengthCase.folder + "\"\n"),
                          std::string::npos)
                    << result.out;
                continue;
            }
            ASSERT_TRUE(WaitForOverlay().has_value());
            Drag(-300, -200, 200, 150);
            const ChildResult& result = program.Finish();
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(LastJsonDocument(result.out), s_success);

            // The folder is looked at through a short path of its own.
            const HeldFolder folder(lengthCase.folder, lengthCase.relative ? &scratch : nullptr);
            ASSERT_TRUE(folder.IsOpen());
            rapidjson::Document document;
            ASSERT_NO_FATAL_FAILURE(ExpectOneSnipPair(folder.GetPath(), ".png", 200, 150, document));
        }
    }

    // A snip whose image cannot be written (a read-only folder, a full one) is reported, leaves
    // nothing behind, and the run ends with its own code. The folder is a small file system of
    // the program's own, listed before it goes.
    TEST_F(PallwickRunTest, SnipThatCannotBeSavedLeavesNothingAndEndsWithFailedToSaveFile)
    {
        if (geteuid() != 0)
        {
            GTEST_SKIP() << "mounting a file system needs root";
        }
        // Noise does not compress: the snip's image is far larger than the full folder.
        const Bytes noise = NoiseBytes(std::size_t(s_screenWidth) * s_screenHeight * 4);
        const Multimedia::Bitmap picture = MakeBitmap(
            s_screenWidth, s_screenHeight, 32, [&](std::size_t index) { return index % 4 == 3 ? 0xFF : noise[index]; });
        const std::string file = Scratch() + "/picture.png";
        ASSERT_TRUE(picture.SaveAsPng(file));

        struct FolderCase
        {
            const char* name;
            const char* mountOptions;
        };
        for (const FolderCase& folderCase : {FolderCase{"read-only", "ro"}, FolderCase{"full", "size=16k"}})
        {
            SCOPED_TRACE(folderCase.name);
            const std::string folder = Scratch() + "/" + folderCase.name;
            const std::string listing = folder + ".list";
            std::filesystem::create_directories(folder);
            // The program goes with the wrapper when a timeout kills it.
            const std::vector<std::string> wrapper{
                "/usr/bin/unshare", "-m", "--fork", "--kill-child", "/bin/sh", "-c",
                "mount --make-rprivate / && mount -t tmpfs -o \"$0\" none \"$1\" || exit 99; folder=$1; "
                "listing=$2; shift 2; setpriv --pdeathsig KILL \"$@\"; code=$?; ls -A \"$folder\" > \"$listing\"; "
                "exit $code",
                folderCase.mountOptions, folder, listing};
            MovePointerTo(s_centreX, s_centreY);
            BackgroundChild& program = Start({"-f", file, "-s", "true", "-o", folder}, {}, wrapper);
            ASSERT_TRUE(WaitForOverlay().has_value());
            Drag(-300, -200, 200, 150);
            const ChildResult& result = program.Finish();
            EXPECT_EQ(result.exitCode, 250);
            EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to save file", -6));
            const std::string line = "Error: Failed to save image file: " + folder + "/";
            const std::size_t start = result.out.find(line);
            ASSERT_NE(start, std::string::npos) << result.out;
            EXPECT_EQ(result.out.substr(start + line.size() + 38, 5), ".png\n");
            EXPECT_EQ(ReadFile(listing), "");
        }
    }

    // One notch of the wheel is one step of the magnifier. The loaded capture is black but for
    // one white pixel three right and three below the pointer, which the magnifier shows as a
    // square of magnification x magnification pixels, dimmed to 0xBF.
    TEST_F(PallwickRunTest, OneWheelNotchIsOneMagnificationStep)
    {
        Multimedia::Bitmap picture = MakeBitmap(s_screenWidth, s_screenHeight, 32,
                                                [](std::size_t index) { return index % 4 == 3 ? 0xFF : 0x00; });
        std::fill_n(picture.GetData() + (std::size_t(s_centreY + 3) * s_screenWidth + s_centreX + 3) * 4, 3, 0xFF);
        const std::string file = Scratch() + "/dot.png";
        ASSERT_TRUE(picture.SaveAsPng(file));

        MovePointerTo(s_centreX, s_centreY);
        BackgroundChild& program = Start({"-f", file});
        ASSERT_TRUE(WaitForOverlay().has_value());
        // The magnifier (128 pixels on a 600-pixel display) stands 16 pixels right of and below
        // the pointer; its lower-right part holds the square, clear of its cross lines and texts.
        const Geometry magnified{s_centreX + 16 + 69, s_centreY + 16 + 69, 59, 59};
        const auto squareArea = [&] {
            const std::vector<std::uint32_t> pixels = ScreenPixels(magnified);
            return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t pixel) {
                const std::uint32_t green = (pixel >> 8) & 0xFF;
                return green >= 0x90 && green <= 0xE8;
            });
        };
        EXPECT_EQ(squareArea(), 4 * 4);
        struct NotchCase
        {
            unsigned button;
            long area;
        };
        for (const NotchCase& notch : {NotchCase{4, 8 * 8}, NotchCase{4, 16 * 16}, NotchCase{5, 8 * 8}})
        {
            SCOPED_TRACE(notch.button);
            Button(notch.button, true);
            Button(notch.button, false);
            EXPECT_TRUE(Eventually([&] { return squareArea() == notch.area; })) << squareArea();
        }
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // A display the capture cannot read (a monitor reaching beyond the screen, whose grab the
    // server refuses): nothing could ever be snipped, so the run ends at once.
    TEST_F(PallwickRunTest, CaptureThatFailsEndsTheRunAtOnce)
    {
        const ChildResult monitor = Server().RunClient(
            {"xrandr", "--setmonitor", "*BEYOND", "800/200x600/150+400+0", "screen"});
        ASSERT_EQ(monitor.exitCode, 0) << monitor.err;
        BackgroundChild& program = Start({});
        const ChildResult& result = program.Finish(20s);
        EXPECT_EQ(result.exitCode, 249);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to capture display", -7));
        EXPECT_NE(result.out.find("Error: Failed to get display capture.\n"), std::string::npos) << result.out;
        EXPECT_FALSE(HasWindows());
        EXPECT_TRUE(FilesIn(DefaultFolder("Screenshots")).empty());
    }

    // Under a compositing manager the desktop is drawn from the root's pixmap; the snip holds
    // the pixels the user sees there.
    TEST_F(PallwickRunTest, SnipUnderACompositingManagerHoldsTheScreensPixels)
    {
        PaintDesktop(DistinctPixel);
        StartCompositingManager();
        const Geometry area{100, 100, 200, 150};
        const std::vector<std::uint32_t> seen = ScreenPixels(area);

        MovePointerTo(s_centreX, s_centreY);
        const std::string folder = Scratch() + "/composited";
        BackgroundChild& program = Start({"-s", "true", "-o", folder});
        // The tool runs once the overlay shows the capture dimmed in place of the desktop.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (ScreenPixels(area) == seen && program.IsRunning() && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(ScreenPixels(area), seen);
        ASSERT_TRUE(WaitForOverlay().has_value());
        Drag(-300, -200, 200, 150);
        const ChildResult& result = program.Finish();
        EXPECT_EQ(LastJsonDocument(result.out), s_success);

        ExpectOneSnipOf(folder, area, seen);
    }

    namespace
    {
        // Pixels of `bytesPerPixel` bytes each (blue, green, red and alpha) as 0xAARRGGBB, rows
        // top down; a pixel without alpha, or any pixel when `opaque`, counts as opaque.
        std::vector<std::uint32_t> ArgbPixels(const std::uint8_t* bytes, std::size_t count, unsigned bytesPerPixel,
                                              bool opaque = false)
        {
            std::vector<std::uint32_t> pixels;
            for (const std::uint8_t* pixel = bytes; pixel < bytes + count * bytesPerPixel; pixel += bytesPerPixel)
            {
                const std::uint32_t alpha = bytesPerPixel == 4 && !opaque ? pixel[3] : 0xFF;
                pixels.push_back(alpha << 24 | std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0]);
            }
            return pixels;
        }

        // A snip's pixels as its file holds them. A BMP snip is read without the BMP reader, whose
        // rule for the fourth bytes of a 32-bit file would take an all-transparent snip for an
        // opaque one: the program writes the rows top down after the 54 header bytes, and the
        // rows of these snips need no padding.
        std::vector<std::uint32_t> SnipPixels(const std::filesystem::path& file, int width, int height)
        {
            const std::size_t count = std::size_t(width) * std::size_t(height);
            if (file.extension() == ".png")
            {
                Multimedia::Bitmap snip;
                if (!snip.LoadFromPng(file) || snip.GetWidth() != width || snip.GetHeight() != height)
                {
                    ADD_FAILURE() << file << " is no PNG of " << width << " x " << height;
                    return {};
                }
                return ArgbPixels(snip.GetData(), count, snip.GetBytesPerPixel());
            }
            const std::string bytes = ReadFile(file);
            const unsigned bytesPerPixel = bytes.size() > 28 ? std::uint8_t(bytes[28]) / 8 : 0;
            if (bytesPerPixel == 0 || bytes.size() != 54 + count * bytesPerPixel)
            {
                ADD_FAILURE() << file << " holds " << bytes.size() << " bytes";
                return {};
            }
            return ArgbPixels(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 54, count, bytesPerPixel);
        }
    }

    // A capture loaded from a file takes the place of the screen: the snip is cut from its pixels,
    // alpha and all. A 24-bit BMP gives snips without alpha; a PNG is read with alpha, an RGB one
    // too, and gives 32-bit snips. A 32-bit BMP whose fourth bytes are all 0, as most image
    // programs leave them, is opaque; one with any other fourth byte keeps them all as alpha, as
    // in the program's own BMP snips. `format` is what the snip's header says: a PNG's colour type
    // (6 RGBA, 2 RGB) or a BMP's bits per pixel.
    TEST_F(PallwickRunTest, SnipIsCutFromTheLoadedFile)
    {
        // A picture of the screen's size whose bytes count on, opaque at 32 bits, snipped in part.
        const auto screenSized = [](std::uint8_t bitsPerPixel) {
            return [bitsPerPixel] {
                return MakeBitmap(s_screenWidth, s_screenHeight, bitsPerPixel, [bitsPerPixel](std::size_t index) {
                    return index % 4 == 3 && bitsPerPixel == 32 ? 0xFF : index * 7 / 3;
                });
            };
        };
        const Geometry screenSizedDrag{100, 100, 200, 150};
        // A small 32-bit picture whose pixel `n` has the fourth byte `fourth(n)`, snipped whole:
        // shown at 382..418 x 289..311, where the pointer stops on its last column and row and a
        // corner there takes them in.
        const auto small = [](std::uint8_t (*fourth)(std::size_t pixel)) {
            return [fourth] {
                return MakeBitmap(37, 23, 32, [fourth](std::size_t index) {
                    return static_cast<std::uint8_t>(index % 4 == 3 ? fourth(index / 4) : index * 7 / 3);
                });
            };
        };
        const Geometry smallDrag{382, 289, 36, 22};
        const Geometry smallWhole{0, 0, 37, 23};
        const auto unused = [](std::size_t) -> std::uint8_t { return 0; };
        const auto alpha = [](std::size_t pixel) -> std::uint8_t { return static_cast<std::uint8_t>(pixel * 11); };
        const auto oneSet = [](std::size_t pixel) -> std::uint8_t { return pixel == 400 ? 0x80 : 0; };

        // The program's own writers, and a BMP as most image programs write it, rows bottom up.
        enum class PictureFile
        {
            Png,
            Bmp,
            BottomUpBmp
        };
        struct PictureCase
        {
            const char* name;
            std::function<Multimedia::Bitmap()> picture;
            PictureFile pictureFile;
            const char* snipType;
            int format;
            // The drag on the screen, and the part of the picture it selects.
            Geometry drag;
            Geometry area;
            // Whether the snip is opaque whatever the picture's fourth bytes hold.
            bool opaque;
        };
        const PictureCase cases[] = {
            {"RGBA PNG", screenSized(32), PictureFile::Png, "png", 6, screenSizedDrag, screenSizedDrag, true},
            {"RGB PNG", screenSized(24), PictureFile::Png, "png", 6, screenSizedDrag, screenSizedDrag, true},
            {"24-bit BMP", screenSized(24), PictureFile::Bmp, "png", 2, screenSizedDrag, screenSizedDrag, true},
            {"24-bit BMP to BMP", screenSized(24), PictureFile::Bmp, "bmp", 24, screenSizedDrag, screenSizedDrag, true},
            {"32-bit BMP, fourth bytes unused", small(unused), PictureFile::BottomUpBmp, "png", 6, smallDrag,
             smallWhole, true},
            {"32-bit BMP, fourth bytes unused, to BMP", small(unused), PictureFile::BottomUpBmp, "bmp", 32, smallDrag,
             smallWhole, true},
            {"32-bit BMP with alpha", small(alpha), PictureFile::Bmp, "png", 6, smallDrag, smallWhole, false},
            {"32-bit BMP with alpha to BMP", small(alpha), PictureFile::Bmp, "bmp", 32, smallDrag, smallWhole, false},
            {"32-bit BMP, one fourth byte set", small(oneSet), PictureFile::BottomUpBmp, "png", 6, smallDrag,
             smallWhole, false},
            {"32-bit BMP, one fourth byte set, to BMP", small(oneSet), PictureFile::BottomUpBmp, "bmp", 32, smallDrag,
             smallWhole, false},
        };
        for (const PictureCase& test : cases)
        {
            SCOPED_TRACE(test.name);
            const Multimedia::Bitmap picture = test.picture();
            const std::string file =
                Scratch() + (test.pictureFile == PictureFile::Png ? "/picture.png" : "/picture.bmp");
            switch (test.pictureFile)
            {
            case PictureFile::Png: ASSERT_TRUE(picture.SaveAsPng(file)); break;
            case PictureFile::Bmp: ASSERT_TRUE(picture.SaveToFile(file)); break;
            case PictureFile::BottomUpBmp:
                WriteBmpTestBytes(file,
                                  BottomUpBmpTestFile(picture.GetWidth(), picture.GetHeight(), 32, PixelBytes(picture)));
                break;
            }
            const std::string folder = Scratch() + "/" + test.name;

            MovePointerTo(s_centreX, s_centreY);
            BackgroundChild& program = Start({"-f", file, "-s", "true", "-o", folder, "-t", test.snipType});
            ASSERT_TRUE(WaitForOverlay().has_value());
            Drag(test.drag.x - s_centreX, test.drag.y - s_centreY, test.drag.width, test.drag.height);
            EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);

            const std::vector<std::filesystem::path> images =
                FilesWithExtension(folder, std::string(".") + test.snipType);
            ASSERT_EQ(images.size(), 1u);
            const std::string header = ReadFile(images[0]);
            ASSERT_GT(header.size(), 29u);
            const bool png = std::strcmp(test.snipType, "png") == 0;
            EXPECT_EQ(png ? std::uint8_t(header[25]) : std::uint8_t(header[28]), test.format);
            const Multimedia::Bitmap cut =
                picture.GetSubBitmap(test.area.x, test.area.y, static_cast<std::uint16_t>(test.area.width),
                                     static_cast<std::uint16_t>(test.area.height));
            const std::vector<std::uint32_t> expected =
                ArgbPixels(cut.GetData(), cut.GetSize() / cut.GetBytesPerPixel(), cut.GetBytesPerPixel(), test.opaque);
            const std::vector<std::uint32_t> snip = SnipPixels(images[0], test.area.width, test.area.height);
            ASSERT_EQ(snip.size(), expected.size());
            const auto [got, wanted] = std::mismatch(snip.begin(), snip.end(), expected.begin());
            EXPECT_TRUE(got == snip.end()) << "pixel " << got - snip.begin() << " is " << std::hex << *got << ", not "
                                           << *wanted;
        }
    }

    TEST_F(PallwickRunTest, DelayHidesTheOverlayBeforeTheCapture)
    {
        // Shown, hidden for the delay, shown again.
        WatchTopLevelWindows();
        BackgroundChild& program = Start({"-d", "2000"});
        const std::vector<std::pair<int, ::Window>> changes = MapChanges(3);
        ASSERT_EQ(changes.size(), 3u);
        const ::Window overlay = changes.front().second;
        const std::vector<std::pair<int, ::Window>> expected{
            {MapNotify, overlay}, {UnmapNotify, overlay}, {MapNotify, overlay}};
        EXPECT_EQ(changes, expected);
        ASSERT_TRUE(WaitForOverlay().has_value());
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // Only the configuration text is loaded when both are given; either alone takes effect. The
    // configuration here asks for the System stream's Verbose lines, among them the last line of
    // the shutdown. Each case is a run of its own, so that the cases run side by side.
    struct ConfigCase
    {
        const char* name;
        // "VERBOSE" stands for the configuration text, "FILE" for a file that holds it.
        std::vector<std::string> arguments;
        bool verboseLines;
    };

    void PrintTo(const ConfigCase& configCase, std::ostream* stream)
    {
        *stream << configCase.name;
    }

    class PallwickConfigTest : public PallwickRunTest, public ::testing::WithParamInterface<ConfigCase>
    {
    };

    TEST_P(PallwickConfigTest, ConfigJsonWinsOverConfigFile)
    {
        const std::string verbose =
            R"({"settings": [{"name": "LogSystem", "configuration": {"streams": [{"name": "System", "severity": "Verbose"}]}}]})";
        const std::string file = Scratch() + "/verbose.json";
        WriteFile(file, verbose);
        std::vector<std::string> arguments = GetParam().arguments;
        std::replace(arguments.begin(), arguments.end(), std::string("VERBOSE"), verbose);
        std::replace(arguments.begin(), arguments.end(), std::string("FILE"), file);

        BackgroundChild& program = Start(arguments);
        ASSERT_TRUE(WaitForOverlay().has_value());
        TapEscape();
        const ChildResult& result = program.Finish();
        // The shutdown's own line may follow the document.
        EXPECT_NE(result.out.find(s_success), std::string::npos);
        EXPECT_EQ(result.out.find("Successful shutdown. See you soon!") != std::string::npos, GetParam().verboseLines)
            << result.out;
    }

    INSTANTIATE_TEST_SUITE_P(, PallwickConfigTest,
                             ::testing::Values(ConfigCase{"None", {}, false},
                                               ConfigCase{"Text", {"-cj", "VERBOSE"}, true},
                                               ConfigCase{"File", {"-c", "FILE"}, true},
                                               ConfigCase{"TextBeforeFile", {"-cj", R"({"settings": []})", "-c", "FILE"}, false},
                                               ConfigCase{"FileBeforeText", {"-c", "FILE", "-cj", R"({"settings": []})"}, false}),
                             [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

    TEST_F(PallwickRunTest, LostDisplayEndsTheProcessAtOnceWithoutADocument)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        KillServer();
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.signal, std::nullopt);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "Lost display ... shutting down.\n");
        EXPECT_EQ(LastJsonDocument(result.out), "");
    }

    TEST_F(PallwickRunTest, UnloadableFileEndsBeforeAnyWindow)
    {
        const std::string notAnImage = Scratch() + "/broken.png";
        WriteFile(notAnImage, "not an image");
        // Opening a FIFO would wait for a writer that never comes.
        const Fifo fifo(Scratch() + "/pipe.png");
        for (const std::string& file : {Scratch() + "/missing.png", notAnImage, fifo.GetPath()})
        {
            SCOPED_TRACE(file);
            BackgroundChild& program = Start({"-f", file});
            const ChildResult& result = program.Finish();
            EXPECT_EQ(result.exitCode, 254);
            // No logger exists yet: the document is all there is.
            EXPECT_EQ(result.out, ResultDocument("Failed to load file", -2));
            EXPECT_FALSE(std::filesystem::exists(DefaultFolder("Screenshots")));
        }
    }

    // The image claims 16383 x 65535 pixels, 4 GiB as a bitmap, from a file of a few hundred
    // kilobytes. It is refused before anything is allocated for it, whatever address space is left.
    TEST_F(PallwickRunTest, ImageAboveThePixelLimitEndsBeforeAnyWindow)
    {
        if (Orvia::Tests::RunsUnderSanitizers())
        {
            GTEST_SKIP() << "the address sanitizer reserves far more address space than the limit leaves";
        }
        const std::string file = Scratch() + "/huge.png";
        WriteBlackPngTestFile(file, 16383, 65535);
        BackgroundChild& program = Start({"-f", file}, {}, {"/usr/bin/prlimit", "--as=6442450944", "--"});
        const ChildResult& result = program.Finish(60s);
        EXPECT_EQ(result.exitCode, 254);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, ResultDocument("Failed to load file", -2));
    }

    // A configuration file that is a FIFO is not opened (that would wait for a writer): the run
    // goes on with the defaults, as with a missing file.
    TEST_F(PallwickRunTest, ConfigurationFileThatIsAFifoIsNotLoaded)
    {
        const Fifo fifo(Scratch() + "/config.json");
        BackgroundChild& program = Start({"-c", fifo.GetPath()});
        ASSERT_TRUE(WaitForOverlay().has_value());
        TapEscape();
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LastJsonDocument(result.out), s_success);
    }

    // HOME is a file: the logger cannot make its folder, so no display cache is created.

    // A file where the user folder belongs: the logger cannot make its folder, so no display
    // cache is created.
    TEST_F(PallwickRunTest, SystemsThatCannotStartEndTheRun)
    {
        const std::string home = Scratch() + "/home";
        std::filesystem::create_directories(home);
        WriteFile(home + "/.orvia", "");
        BackgroundChild& program = Start({}, {{"HOME", home}});
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 253);
        EXPECT_EQ(LastJsonDocument(result.out), ResultDocument("Failed to initialize systems", -3));
    }

    class PallwickWithoutRandrTest : public PallwickRunTest
    {
    protected:
        PallwickWithoutRandrTest() : PallwickRunTest(PallwickServer(s_screen, {"-extension", "RANDR"})) {}
    };

    // Without RandR the whole screen is the one display: the overlay covers it and a snip is
    // taken as on any other server.
    TEST_F(PallwickWithoutRandrTest, OverlayCoversTheWholeScreen)
    {
        const DisplayPointer connection = OpenDisplay(Server().GetDisplayName());
        int opcode = 0;
        int eventBase = 0;
        int errorBase = 0;
        ASSERT_EQ(XQueryExtension(connection.get(), RANDR_NAME, &opcode, &eventBase, &errorBase), False);

        BackgroundChild& program = Start({"-s", "true"});
        const std::optional<Geometry> overlay = WaitForOverlay();
        ASSERT_TRUE(overlay.has_value());
        EXPECT_EQ(*overlay, (Geometry{0, -1, s_screenWidth, s_screenHeight + 1}));
        Drag(-300, -200, 200, 150);
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LastJsonDocument(result.out), s_success);
        const std::vector<std::filesystem::path> images = FilesWithExtension(DefaultFolder("Screenshots"), ".png");
        ASSERT_EQ(images.size(), 1u);
        Multimedia::Bitmap snip;
        ASSERT_TRUE(snip.LoadFromFile(images[0]));
        EXPECT_EQ(snip.GetWidth(), 200);
        EXPECT_EQ(snip.GetHeight(), 150);
    }

    // A server without an extension the overlay needs: the run ends with the code of the step
    // that failed and leaves no window behind.
    struct MissingExtensionCase
    {
        const char* extension;
        int exitCode;
        std::string document;
        const char* message;
    };

    void PrintTo(const MissingExtensionCase& missingExtensionCase, std::ostream* stream)
    {
        *stream << missingExtensionCase.extension;
    }

    class PallwickWithoutExtensionTest : public PallwickRunTest,
                                         public ::testing::WithParamInterface<MissingExtensionCase>
    {
    protected:
        PallwickWithoutExtensionTest()
            : PallwickRunTest(PallwickServer(s_screen, {"-extension", GetParam().extension}))
        {
        }
    };

    TEST_P(PallwickWithoutExtensionTest, EndsTheRun)
    {
        BackgroundChild& program = Start({});
        const ChildResult& result = program.Finish();
        EXPECT_EQ(result.exitCode, GetParam().exitCode);
        EXPECT_EQ(LastJsonDocument(result.out), GetParam().document);
        EXPECT_NE(result.out.find(GetParam().message), std::string::npos);
        EXPECT_FALSE(HasWindows());
    }

    INSTANTIATE_TEST_SUITE_P(
        , PallwickWithoutExtensionTest,
        ::testing::Values(
            // Without 32-bit visuals the overlay cannot be made.
            MissingExtensionCase{"Composite", 252, ResultDocument("Failed to create window", -4),
                                 "Failed to create snipping window."},
            MissingExtensionCase{"GLX", 251, ResultDocument("Failed to initialize renderer", -5),
                                 "Failed to initialize renderer."}),
        [](const ::testing::TestParamInfo<MissingExtensionCase>& info) { return std::string(info.param.extension); });

    // The screen below the overlay is black, and so is its dimmed capture; the guide lines cross
    // at the pointer, in the middle, with the magnifier beside it. The area looked at lies apart.
    constexpr unsigned long s_red = 0xFF0000;
    const Geometry s_blackArea{100, 100, 60, 40};

    // Nothing changed, so nothing is presented: a paint of another client on the overlay stays
    // over many frames, until a moving pointer makes the program draw the overlay again.
    TEST_F(PallwickRunTest, UntouchedOverlayIsDrawnAgainOnlyWhenThePointerMoves)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        ASSERT_TRUE(IsAll(s_blackArea, 0));
        // Where the vertical guide line goes once the pointer moved 20 pixels right.
        const Geometry newGuideColumn{s_centreX + 15, 20, 11, 40};
        ASSERT_FALSE(IsDrawn(newGuideColumn));

        PaintOnOverlay(s_blackArea, s_red);
        ASSERT_TRUE(IsAll(s_blackArea, s_red));
        WaitForFrames(20);
        EXPECT_TRUE(IsAll(s_blackArea, s_red));

        MoveBy(20, 0);
        EXPECT_TRUE(Eventually([&] { return IsAll(s_blackArea, 0); }));
        // The vertical guide line followed the pointer.
        EXPECT_TRUE(IsDrawn(newGuideColumn));
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // A window over the overlay goes away: the part it uncovered shows what it showed before.
    // The server keeps a 32-bit window's pixels off screen, so only an Expose that a client asks
    // for with XClearArea shows whether the program answers one: it must draw the overlay again.
    TEST_F(PallwickRunTest, UncoveredOverlayIsDrawnAgain)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        const Geometry area{50, 50, 300, 200};
        const std::vector<std::uint32_t> before = ScreenPixels(area);
        ASSERT_FALSE(before.empty());

        Display* display = User();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = s_red;
        const ::Window cover = XCreateWindow(display, DefaultRootWindow(display), area.x, area.y,
                                             static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 0,
                                             CopyFromParent, InputOutput, CopyFromParent,
                                             CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        ASSERT_TRUE(Eventually([&] { return IsAll(area, s_red); }));
        XDestroyWindow(display, cover);
        XSync(display, False);
        EXPECT_TRUE(Eventually([&] { return ScreenPixels(area) == before; }));

        PaintOnOverlay(s_blackArea, s_red);
        ASSERT_TRUE(IsAll(s_blackArea, s_red));
        // The overlay has no background, so the clear itself leaves the paint.
        XClearArea(display, OverlayWindow(), s_blackArea.x, s_blackArea.y + 1, static_cast<unsigned>(s_blackArea.width),
                   static_cast<unsigned>(s_blackArea.height), True);
        XSync(display, False);
        EXPECT_TRUE(Eventually([&] { return IsAll(s_blackArea, 0); }));
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }

    // A change of the display's mode, as RandR tells it, draws the overlay again.
    TEST_F(PallwickRunTest, DisplayChangeDrawsTheOverlayAgain)
    {
        BackgroundChild& program = Start({});
        ASSERT_TRUE(WaitForOverlay().has_value());
        PaintOnOverlay(s_blackArea, s_red);
        ASSERT_TRUE(IsAll(s_blackArea, s_red));

        // The same size at 60 Hz: a CRTC change with nothing uncovered.
        ASSERT_EQ(Server().RunClient({"xrandr", "--newmode", "800x600_60", "40.00", "800", "840", "968", "1056", "600",
                                      "601", "605", "628", "+hsync", "+vsync"})
                      .exitCode,
                  0);
        ASSERT_EQ(Server().RunClient({"xrandr", "--addmode", "screen", "800x600_60"}).exitCode, 0);
        ASSERT_EQ(Server().RunClient({"xrandr", "--output", "screen", "--mode", "800x600_60"}).exitCode, 0);
        EXPECT_TRUE(Eventually([&] { return IsAll(s_blackArea, 0); }));
        TapEscape();
        EXPECT_EQ(LastJsonDocument(program.Finish().out), s_success);
    }
}
