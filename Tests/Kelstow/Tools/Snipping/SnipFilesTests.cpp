/*
 * Tests how the snipping application's SaveSnip turns one selection into a pair of files named by
 * a new GUID: an image in the chosen file type and a JSON metadata file. SnipModeTest wraps a snip
 * in a Result with the fixed capture, rectangle and creation time, and calls SaveSnip. The tests
 * then list the output folder, reload the images and compare the JSON text byte for byte with
 * SnipDocument. The failure cases check that one error line names the failing file, that the pair
 * ends up either both on disk or neither, and that no popup appears. The parameterized suites
 * cover output folders near PATH_MAX and polygon masks with and without keepMask.
 */
#include "Kelstow/Tools/Snipping/SnipFilesFixture.hpp"
#include "Support/FileSizeLimit.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Math::Coordinate2;
        using System::Math::Rectangle;

        // The metadata file of a snip of a rectangle, as other programs read it.
        std::string SnipDocument(const std::string& id, int width, int height)
        {
            // The written file is compared whole with this text, so the four-space indentation,
            // the key order and the missing final newline are all part of what is expected. For
            // example, width 10 and height 8 give the lines "width": 10 and "height": 8, and the
            // date is the fixture's s_creationText, which matches the s_creationTime that Save
            // puts in the Result.
            return "{\n"
                   "    \"version\": 1,\n"
                   "    \"id\": \"" + id + "\",\n"
                   "    \"creationDateTime\": \"" + s_creationText + "\",\n"
                   "    \"image\": {\n"
                   "        \"size\": {\n"
                   "            \"width\": " + std::to_string(width) + ",\n"
                   "            \"height\": " + std::to_string(height) + "\n"
                   "        }\n"
                   "    }\n"
                   "}";
        }

        // Adds a Save helper that fills in a Result the way the tool does after a selection, and a
        // capture that every Save in one test shares.
        class SnipModeTest : public SnipFilesTest
        {
        protected:
            // Hands the snip over as the tool does after a selection at `rectangle`; whether
            // both files are on disk.
            bool Save(Multimedia::Bitmap& snip, Rectangle rectangle = {3, 4, 13, 12},
                      const std::vector<Coordinate2>* points = nullptr)
            {
                // The Result holds pointers to the caller's snip and to this call's own
                // `rectangle` parameter, so everything it points at stays alive only until
                // SaveSnip returns.
                Result result;
                result.creationTime = s_creationTime;
                result.capture = &m_capture;
                result.snip = &snip;
                result.rectangle = &rectangle;
                result.points = points;
                return m_application.SaveSnip(result);
            }

            // A 40 x 30 capture, larger than any snip here, passed as result.capture next to the
            // snip itself.
            Multimedia::Bitmap m_capture = MakeOpaqueBitmap(40, 30);
        };

        TEST_F(SnipModeTest, EachSelectionWritesAnImageAndItsMetadataUnderANewGuid)
        {
            // The two widths differ, 10 against 3, so the loop below can match each saved image
            // back to its source by its width alone.
            Multimedia::Bitmap first = MakeOpaqueBitmap(10, 8, 1);
            Multimedia::Bitmap second = MakeOpaqueBitmap(3, 17, 2);
            const std::vector<std::string> log = CaptureLog([&] {
                EXPECT_TRUE(Save(first));
                EXPECT_TRUE(Save(second));
            });

            // log.front() is streamed only when the expectation fails, and it fails only when log
            // is not empty, so front() is never called on an empty vector.
            EXPECT_TRUE(log.empty()) << log.front();
            // Only names of GUID length plus ".png" count. The .json list must hold the same two
            // GUIDs, and four entries in all means no other file was left behind.
            const std::vector<std::string> names = NamesWith(".png");
            ASSERT_EQ(names.size(), 2u);
            EXPECT_EQ(NamesWith(".json"), names);
            EXPECT_EQ(ListOutput().size(), 4u);
            for (const std::string& name : names)
            {
                EXPECT_TRUE(IsGuidText(name)) << name;
                Multimedia::Bitmap saved;
                ASSERT_TRUE(saved.LoadFromPng(OutputFile(name + ".png")));
                // The width decides which source this file came from: 10 means `first`, anything
                // else means `second`.
                const Multimedia::Bitmap& snip = saved.GetWidth() == 10 ? first : second;
                EXPECT_EQ(PixelBytes(saved), PixelBytes(snip));
                EXPECT_EQ(ReadFile(OutputFile(name + ".json")), SnipDocument(name, snip.GetWidth(), snip.GetHeight()));
            }
            // The popup shows for a second.
            EXPECT_NE(m_application.m_popupText.GetTextId(), 0);
            // The popup's remaining time is read straight after the save and before any frame, so
            // it still holds the full second.
            EXPECT_EQ(m_application.m_popupText.GetRemaining(), std::chrono::seconds(1));
        }

        TEST_F(SnipModeTest, BmpFileTypeWritesBmpImagesBesideJsonFiles)
        {
            // Replaces the fixture's default "png". Only the image changes type; the metadata is
            // still JSON.
            SetFileType("bmp");
            Multimedia::Bitmap snip = MakeOpaqueBitmap(5, 6);
            Save(snip);

            const std::vector<std::string> names = NamesWith(".bmp");
            ASSERT_EQ(names.size(), 1u);
            // ListOutput is sorted, and ".bmp" sorts before ".json".
            EXPECT_EQ(ListOutput(), (std::vector<std::string>{names[0] + ".bmp", names[0] + ".json"}));
            Multimedia::Bitmap saved;
            ASSERT_TRUE(saved.LoadFromFile(OutputFile(names[0] + ".bmp")));
            EXPECT_EQ(PixelBytes(saved), PixelBytes(snip));
            EXPECT_EQ(ReadFile(OutputFile(names[0] + ".json")), SnipDocument(names[0], 5, 6));
        }

        TEST_F(SnipModeTest, RelativeOutputFolderIsTakenFromTheCurrentFolder)
        {
            std::filesystem::create_directories("shots/today");
            // A relative path, resolved against the current folder, which the fixture set to
            // m_workingFolder.
            m_application.m_outDirectory = "shots/today";
            Multimedia::Bitmap snip = MakeOpaqueBitmap(2, 2);
            Save(snip);

            const std::vector<std::string> files = List(std::filesystem::path(m_workingFolder.GetPath()) / "shots/today");
            ASSERT_EQ(files.size(), 2u);
            // The sorted listing puts ".json" before ".png", since 'j' comes before 'p'. The
            // fixture's own output folder must stay empty, because the relative path does not
            // resolve there.
            EXPECT_TRUE(files[0].ends_with(".json") && files[1].ends_with(".png"));
            EXPECT_TRUE(ListOutput().empty());
        }

        TEST_F(SnipModeTest, ResultWithoutSnipWritesAndShowsNothing)
        {
            // A Result with a capture but no snip: SaveSnip still reports success, but it logs
            // nothing, writes nothing and shows no popup, so the text id stays 0.
            Result result;
            result.capture = &m_capture;
            EXPECT_TRUE(CaptureLog([&] { EXPECT_TRUE(m_application.SaveSnip(result)); }).empty());
            EXPECT_TRUE(ListOutput().empty());
            EXPECT_EQ(m_application.m_popupText.GetTextId(), 0);
        }

        // The Part's own list: only png and bmp have a writer.
        TEST_F(SnipModeTest, UnknownFileTypeIsAFailedImageAndWritesNoMetadata)
        {
            // Three letters, as SetFileType requires, but not a type with a writer.
            SetFileType("jpg");
            Multimedia::Bitmap snip = MakeOpaqueBitmap(2, 2);
            const std::vector<std::string> log = CaptureLog([&] { EXPECT_FALSE(Save(snip)); });

            ASSERT_EQ(log.size(), 1u);
            // In this line the path comes unquoted, as output folder, "/", a 38-character GUID and
            // then ".jpg". The metadata failure line below puts its path in quotes.
            const std::string prefix = "Error: Failed to save image file: " + m_output.GetPath() + "/";
            ASSERT_TRUE(log[0].starts_with(prefix)) << log[0];
            EXPECT_TRUE(IsGuidText(log[0].substr(prefix.size(), 38))) << log[0];
            EXPECT_EQ(log[0].substr(prefix.size() + 38), ".jpg");
            EXPECT_TRUE(ListOutput().empty());
        }

        // The failure is logged with the image's path, and no path is shown for a snip that is
        // not on disk.
        TEST_F(SnipModeTest, ImageThatCannotBeWrittenLeavesNoMetadata)
        {
            // A folder under the output folder that is never created. SaveSnip does not make it,
            // so the image write fails first and no metadata is attempted.
            const std::filesystem::path folder = std::filesystem::path(m_output.GetPath()) / "missing";
            m_application.m_outDirectory = folder;
            Multimedia::Bitmap snip = MakeOpaqueBitmap(2, 2);
            const std::vector<std::string> log = CaptureLog([&] { EXPECT_FALSE(Save(snip)); });

            ASSERT_EQ(log.size(), 1u);
            const std::string prefix = "Error: Failed to save image file: " + folder.string() + "/";
            ASSERT_TRUE(log[0].starts_with(prefix)) << log[0];
            EXPECT_TRUE(IsGuidText(log[0].substr(prefix.size(), 38))) << log[0];
            EXPECT_EQ(log[0].substr(prefix.size() + 38), ".png");
            EXPECT_TRUE(ListOutput().empty());
            EXPECT_EQ(m_application.m_popupText.GetTextId(), 0);
        }

        // Room for the small image but not for the metadata: the failure is logged, the image goes
        // again (the pair or nothing), and no path is shown.
        TEST_F(SnipModeTest, MetadataThatCannotBeWrittenTakesTheImageAlong)
        {
            Multimedia::Bitmap snip = MakeOpaqueBitmap(1, 1);
            bool saved = true;
            std::vector<std::string> log;
            {
                // Only inside this block is the process's file-size limit set to 120 bytes. The 1
                // x 1 image fits under it, but the metadata does not. The limit is lifted again
                // before the checks below run.
                const FileSizeLimit limit(120);
                log = CaptureLog([&] { saved = Save(snip); });
            }

            EXPECT_FALSE(saved);
            EXPECT_TRUE(ListOutput().empty());
            ASSERT_EQ(log.size(), 1u);
            // The metadata failure line quotes its path, unlike the image failure line. The GUID
            // is skipped here by its fixed length of 38.
            const std::string prefix = "Error: Failed to save meta file: \"" + m_output.GetPath() + "/";
            ASSERT_TRUE(log[0].starts_with(prefix)) << log[0];
            EXPECT_EQ(log[0].substr(prefix.size() + 38), ".json\"");
            EXPECT_EQ(m_application.m_popupText.GetTextId(), 0);
        }

        // Each case makes its output folder in SetUp, through the fixture's UseLongOutputFolder,
        // so the tests below only save and check.
        class LongFolderSnipTest : public SnipModeTest, public ::testing::WithParamInterface<LongFolderCase>
        {
        protected:
            // ASSERT_NO_FATAL_FAILURE stops the test before its body runs if the folder could not
            // be made or held open.
            void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseLongOutputFolder(GetParam())); }
        };

        // The folder's path fits, a file's whole path does not: the pair is saved all the same,
        // and its image's path is shown.
        TEST_P(LongFolderSnipTest, SnipSavesThePair)
        {
            Multimedia::Bitmap snip = MakeOpaqueBitmap(6, 5, 3);
            const std::vector<std::string> log = CaptureLog([&] { EXPECT_TRUE(Save(snip)); });

            EXPECT_TRUE(log.empty()) << log.front();
            const std::vector<std::string> names = NamesWith(".png");
            ASSERT_EQ(names.size(), 1u);
            // The listing is read through the held folder's short path, because the output
            // folder's own path is too long for the file names inside it.
            EXPECT_EQ(ListOutput(), (std::vector<std::string>{names[0] + ".json", names[0] + ".png"}));
            Multimedia::Bitmap saved;
            ASSERT_TRUE(saved.LoadFromPng(OutputFile(names[0] + ".png")));
            EXPECT_EQ(PixelBytes(saved), PixelBytes(snip));
            EXPECT_EQ(ReadFile(OutputFile(names[0] + ".json")), SnipDocument(names[0], 6, 5));
            EXPECT_NE(m_application.m_popupText.GetTextId(), 0);
        }

        // Room for the small image but not for the metadata, as in a short folder: the image goes
        // again, and the line names the metadata's whole path.
        TEST_P(LongFolderSnipTest, MetadataThatCannotBeWrittenTakesTheImageAlong)
        {
            Multimedia::Bitmap snip = MakeOpaqueBitmap(1, 1);
            bool saved = true;
            std::vector<std::string> log;
            {
                const FileSizeLimit limit(120);
                log = CaptureLog([&] { saved = Save(snip); });
            }

            EXPECT_FALSE(saved);
            EXPECT_TRUE(ListOutput().empty());
            ASSERT_EQ(log.size(), 1u);
            // The whole path, as given.
            const std::string prefix =
                "Error: Failed to save meta file: \"" + m_application.m_outDirectory.string() + "/";
            // For the FromTheCurrentFolder case the expected prefix is the relative "long/..."
            // path, so the line must keep the folder just as it was given.
            ASSERT_TRUE(log[0].starts_with(prefix)) << log[0];
            EXPECT_TRUE(IsGuidText(log[0].substr(prefix.size(), 38))) << log[0];
            EXPECT_EQ(log[0].substr(prefix.size() + 38), ".json\"");
            EXPECT_EQ(m_application.m_popupText.GetTextId(), 0);
        }

        // With an empty prefix the instances are named
        // LongFolderSnipTest.SnipSavesThePair/WholePath and so on, from each case's name.
        INSTANTIATE_TEST_SUITE_P(, LongFolderSnipTest, ::testing::ValuesIn(s_longFolderCases),
                                 [](const auto& info) { return std::string(info.param.name); });

        // keepMask is the option the test sets, and outsideCleared is what the test then expects
        // for a pixel outside the polygon.
        struct MaskCase
        {
            const char* name;
            bool keepMask;
            bool outsideCleared;
        };

        void PrintTo(const MaskCase& value, std::ostream* os)
        {
            *os << value.name;
        }

        class PolygonSnipTest : public SnipModeTest, public ::testing::WithParamInterface<MaskCase>
        {
        };

        // A triangle over the snip's upper-left half: the lower-right corner lies outside.
        TEST_P(PolygonSnipTest, MaskIsListedAndClearedUnlessKept)
        {
            m_application.m_keepMask = GetParam().keepMask;
            // The polygon is closed by repeating its first point. All four points, the repeat
            // included, are expected in the metadata in this order.
            const std::vector<Coordinate2> triangle{{0, 0}, {8, 0}, {0, 8}, {0, 0}};
            Multimedia::Bitmap snip = MakeOpaqueBitmap(8, 8);
            const std::vector<std::uint8_t> original = PixelBytes(snip);
            // The rectangle spans 8 by 8, the snip's own size, and the triangle's corners lie on
            // the snip's edges.
            Save(snip, {5, 6, 13, 14}, &triangle);

            const std::vector<std::string> names = NamesWith(".png");
            ASSERT_EQ(names.size(), 1u);
            Multimedia::Bitmap saved;
            ASSERT_TRUE(saved.LoadFromPng(OutputFile(names[0] + ".png")));
            const std::vector<std::uint8_t> pixels = PixelBytes(saved);
            // Byte offsets into 8-pixel rows of 4 bytes each. Pixel (1, 1) starts at (1 * 8 + 1) *
            // 4 = 36 and lies inside the triangle, since 1 + 1 < 8. Pixel (7, 7) starts at (7 * 8
            // + 7) * 4 = 252 and lies outside, since 7 + 7 > 8.
            const std::size_t inside = (1 * 8 + 1) * 4;
            const std::size_t outside = (7 * 8 + 7) * 4;
            EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + inside, pixels.begin() + inside + 4),
                      std::vector<std::uint8_t>(original.begin() + inside, original.begin() + inside + 4));
            const std::vector<std::uint8_t> corner(pixels.begin() + outside, pixels.begin() + outside + 4);
            if (GetParam().outsideCleared)
            {
                // Cleared means all four bytes are 0, alpha included, so the pixel is fully
                // transparent.
                EXPECT_EQ(corner, std::vector<std::uint8_t>(4, 0));
            }
            else
            {
                EXPECT_EQ(corner, std::vector<std::uint8_t>(original.begin() + outside, original.begin() + outside + 4));
            }

            const std::string document = ReadFile(OutputFile(names[0] + ".json"));
            const std::string size = "            \"width\": 8,\n            \"height\": 8\n        },\n";
            const std::string mask = "        \"mask\": [\n"
                                     "            {\n                \"x\": 0,\n                \"y\": 0\n            },\n"
                                     "            {\n                \"x\": 8,\n                \"y\": 0\n            },\n"
                                     "            {\n                \"x\": 0,\n                \"y\": 8\n            },\n"
                                     "            {\n                \"x\": 0,\n                \"y\": 0\n            }\n"
                                     "        ]\n    }\n}";
            // The mask must come straight after the image's size and inside the image object, and
            // the document must end with it.
            EXPECT_NE(document.find(size + mask), std::string::npos) << document;
            EXPECT_TRUE(document.ends_with(mask));
        }

        const MaskCase s_maskCases[] = {
            {"ClearedOutside", false, true},
            {"KeptWithKeepMask", true, false},
        };

        // Each instance takes its case's name, so failures read as
        // Masks/PolygonSnipTest.MaskIsListedAndClearedUnlessKept/ClearedOutside.
        INSTANTIATE_TEST_SUITE_P(Masks, PolygonSnipTest, ::testing::ValuesIn(s_maskCases),
                                 [](const auto& info) { return std::string(info.param.name); });
    }
}
