/*
 * Drives the application's SaveAnnotation on a 40 x 30 opaque capture and checks what lands in the
 * output folder. In annotation mode each selection adds one entry to an AnnotationFile. The
 * capture image is written once, named by the file's guid, and the JSON file is rewritten to hold
 * every entry so far. That JSON is compared byte for byte with AnnotationDocument. The tests cover
 * failed image saves, missing inputs, a foreign file sitting in the JSON's place, long output
 * folders, and the run's own file kept across calls.
 */
#include "Kelstow/Tools/Snipping/AnnotationFile.hpp"
#include "Kelstow/Tools/Snipping/SnipFilesFixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using Kelstow::Tools::AnnotationFile;
        using System::Math::Rectangle;

        // The annotation file as other programs read it, for a capture of 40 x 30 pixels.
        std::string AnnotationDocument(const std::string& id, const std::vector<std::string>& entryIds,
                                       const std::vector<Rectangle>& rectangles)
        {
            std::string text = "{\n"
                               "    \"version\": 1,\n"
                               "    \"id\": \"" + id + "\",\n"
                               "    \"creationDateTime\": \"" + s_creationText + "\",\n"
                               "    \"image\": {\n"
                               "        \"size\": {\n"
                               "            \"width\": 40,\n"
                               "            \"height\": 30\n"
                               "        }\n"
                               "    },\n"
                               "    \"annotations\": [\n";
            // Entries come out in the order of entryIds, and each one is paired by index with the
            // rectangle at the same position, so both vectors must have the same length.
            for (std::size_t index = 0; index < entryIds.size(); ++index)
            {
                const Rectangle& rectangle = rectangles[index];
                text += "        {\n"
                        "            \"id\": \"" + entryIds[index] + "\",\n"
                        "            \"rectangle\": {\n"
                        "                \"xmin\": " + std::to_string(rectangle.left) + ",\n"
                        "                \"ymin\": " + std::to_string(rectangle.top) + ",\n"
                        "                \"xmax\": " + std::to_string(rectangle.right) + ",\n"
                        "                \"ymax\": " + std::to_string(rectangle.bottom) + "\n"
                        "            }\n"
                        "        }";
                // Only the last entry has no trailing comma. With no entries the array is left
                // empty, giving "[\n    ]".
                text += index + 1 < entryIds.size() ? ",\n" : "\n";
            }
            return text + "    ]\n}";
        }

        // Each rectangle is given as left, top, right, bottom, which become xmin, ymin, xmax,
        // ymax. The second rectangle covers the whole 40 x 30 capture, and the third is one pixel
        // square.
        const std::vector<Rectangle> s_rectangles{{3, 4, 13, 12}, {0, 0, 40, 30}, {20, 1, 21, 2}};

        class AnnotationModeTest : public SnipFilesTest
        {
        protected:
            // Hands a selection at `rectangle` over as the tool does in annotation mode (no snip)
            // and answers the log lines; m_saved tells whether every selection is on disk.
            std::vector<std::string> Save(const Rectangle& rectangle)
            {
                Rectangle copy = rectangle;
                // Annotation mode passes an empty snip bitmap. Result only points at copy, snip
                // and m_capture, and all three live until SaveAnnotation returns.
                Multimedia::Bitmap snip;
                Result result;
                result.creationTime = s_creationTime;
                result.capture = &m_capture;
                result.snip = &snip;
                result.rectangle = &copy;
                // The call's answer goes to m_saved, and the log lines written during the call are
                // what Save returns.
                return CaptureLog([&] { m_saved = m_application.SaveAnnotation(result, m_file); });
            }

            std::string FilePath(const std::string& extension) const
            {
                // Both the image and the JSON take the annotation file's guid as their name, so
                // one guid ties them together.
                return OutputFile(m_file.guid.ToString() + extension);
            }

            std::vector<std::string> EntryIds() const
            {
                std::vector<std::string> ids;
                for (const auto& entry : m_file.annotations)
                {
                    ids.push_back(entry.id.ToString());
                }
                return ids;
            }

            Multimedia::Bitmap m_capture = MakeOpaqueBitmap(40, 30);
            AnnotationFile m_file;
            bool m_saved = false;
        };

        TEST_F(AnnotationModeTest, SelectionsShareOneCaptureImageAndOneFileOfEveryEntry)
        {
            const std::string id = m_file.guid.ToString();
            for (const Rectangle& rectangle : s_rectangles)
            {
                EXPECT_TRUE(Save(rectangle).empty());
                EXPECT_TRUE(m_saved);
            }

            EXPECT_EQ(ListOutput(), (std::vector<std::string>{id + ".json", id + ".png"}));
            Multimedia::Bitmap image;
            ASSERT_TRUE(image.LoadFromPng(FilePath(".png")));
            EXPECT_EQ(PixelBytes(image), PixelBytes(m_capture));

            const std::vector<std::string> entryIds = EntryIds();
            ASSERT_EQ(entryIds.size(), 3u);
            // Three entry ids plus the file's own id give a set of four only if no two of them are
            // equal.
            std::set<std::string> distinct(entryIds.begin(), entryIds.end());
            distinct.insert(id);
            EXPECT_EQ(distinct.size(), 4u);
            for (const std::string& entryId : entryIds)
            {
                EXPECT_TRUE(IsGuidText(entryId)) << entryId;
            }
            EXPECT_EQ(ReadFile(FilePath(".json")), AnnotationDocument(id, entryIds, s_rectangles));
            EXPECT_NE(m_application.m_popupText.GetTextId(), 0);
            // A successful save shows a popup text that still has one second to run.
            EXPECT_EQ(m_application.m_popupText.GetRemaining(), std::chrono::seconds(1));
        }

        TEST_F(AnnotationModeTest, CaptureImageIsWrittenOnlyWithTheFirstEntry)
        {
            ASSERT_TRUE(Save(s_rectangles[0]).empty());
            // Writing over the image makes a rewrite visible. The second save must leave "kept" in
            // place, because the capture is only written with the first entry.
            WriteFile(FilePath(".png"), "kept");
            ASSERT_TRUE(Save(s_rectangles[1]).empty());
            EXPECT_EQ(ReadFile(FilePath(".png")), "kept");
        }

        // The selection whose image failed has no entry, and stays missing once a later one works.
        TEST_F(AnnotationModeTest, FailedFirstImageAddsNothingAndIsTriedAgain)
        {
            SetFileType("jpg");
            // With jpg as the file type the image save fails. This line gives the path without
            // quotes, while the meta-file line below puts it in quotes.
            EXPECT_EQ(Save(s_rectangles[0]), std::vector<std::string>{"Error: Failed to save image file: " + FilePath(".jpg")});
            EXPECT_FALSE(m_saved);
            EXPECT_TRUE(m_file.annotations.empty());
            EXPECT_TRUE(ListOutput().empty());
            EXPECT_EQ(m_application.m_popupText.GetTextId(), 0);

            SetFileType("bmp");
            EXPECT_TRUE(Save(s_rectangles[1]).empty());
            // The second selection is saved, yet the answer stays false, because the first
            // selection never reached disk.
            EXPECT_FALSE(m_saved);
            const std::string id = m_file.guid.ToString();
            // Only the bmp and the JSON exist, and the JSON holds just the second rectangle, since
            // the failed first selection never became an entry.
            EXPECT_EQ(ListOutput(), (std::vector<std::string>{id + ".bmp", id + ".json"}));
            EXPECT_EQ(ReadFile(FilePath(".json")), AnnotationDocument(id, EntryIds(), {s_rectangles[1]}));
        }

        TEST_F(AnnotationModeTest, ResultWithoutRectangleIsRefused)
        {
            Result result;
            result.creationTime = s_creationTime;
            result.capture = &m_capture;
            // Without a rectangle the call answers false before anything is written or added.
            EXPECT_EQ(CaptureLog([&] { EXPECT_FALSE(m_application.SaveAnnotation(result, m_file)); }),
                      std::vector<std::string>{"Error: Expected valid rectangle in parameter 'info'."});
            EXPECT_TRUE(m_file.annotations.empty());
            EXPECT_TRUE(ListOutput().empty());
        }

        TEST_F(AnnotationModeTest, ResultWithoutCaptureIsIgnored)
        {
            Rectangle rectangle = s_rectangles[0];
            Result result;
            result.rectangle = &rectangle;
            // Without a capture the call answers true yet logs, adds and writes nothing.
            EXPECT_TRUE(CaptureLog([&] { EXPECT_TRUE(m_application.SaveAnnotation(result, m_file)); }).empty());
            EXPECT_TRUE(m_file.annotations.empty());
            EXPECT_TRUE(ListOutput().empty());
        }

        // Someone else's text where the annotation file was: it is kept, the failure is logged,
        // the entries wait in memory, and once the path is free again the file holds them all:
        // then every selection is on disk again.
        TEST_F(AnnotationModeTest, ForeignFileInItsPlaceIsKeptAndTheEntriesFollowLater)
        {
            ASSERT_TRUE(Save(s_rectangles[0]).empty());
            // The foreign text is cut off mid-key, so it is neither valid JSON nor anything the
            // tool wrote.
            const std::string corrupt = "{\n    \"version\": 1,\n    \"annota";
            WriteFile(FilePath(".json"), corrupt);

            EXPECT_EQ(Save(s_rectangles[1]),
                      std::vector<std::string>{"Error: Failed to save meta file: \"" + FilePath(".json") + "\""});
            EXPECT_FALSE(m_saved);
            // The failed save leaves the foreign text exactly as it was.
            EXPECT_EQ(ReadFile(FilePath(".json")), corrupt);

            // Renaming the foreign file frees the path and leaves its text in the .broken file.
            std::filesystem::rename(FilePath(".json"), FilePath(".json.broken"));
            EXPECT_TRUE(Save(s_rectangles[2]).empty());
            EXPECT_TRUE(m_saved);
            // The JSON now holds all three rectangles, including the second one, which waited in
            // memory while its save failed.
            EXPECT_EQ(ReadFile(FilePath(".json")), AnnotationDocument(m_file.guid.ToString(), EntryIds(), s_rectangles));
            EXPECT_EQ(ReadFile(FilePath(".json.broken")), corrupt);
        }

        class LongFolderAnnotationTest : public AnnotationModeTest,
                                         public ::testing::WithParamInterface<LongFolderCase>
        {
        protected:
            // Each parameter case moves the output folder to a long path before the test runs.
            void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseLongOutputFolder(GetParam())); }
        };

        // The folder's path fits, a file's whole path does not: the capture and the file of
        // every entry are saved all the same.
        TEST_P(LongFolderAnnotationTest, SelectionsShareOneCaptureImageAndOneFileOfEveryEntry)
        {
            const std::string id = m_file.guid.ToString();
            for (const Rectangle& rectangle : s_rectangles)
            {
                EXPECT_TRUE(Save(rectangle).empty());
                EXPECT_TRUE(m_saved);
            }

            EXPECT_EQ(ListOutput(), (std::vector<std::string>{id + ".json", id + ".png"}));
            Multimedia::Bitmap image;
            ASSERT_TRUE(image.LoadFromPng(FilePath(".png")));
            EXPECT_EQ(PixelBytes(image), PixelBytes(m_capture));
            EXPECT_EQ(ReadFile(FilePath(".json")), AnnotationDocument(id, EntryIds(), s_rectangles));
            EXPECT_NE(m_application.m_popupText.GetTextId(), 0);
        }

        // The file is looked at before it is replaced there too: someone else's text is kept,
        // the line names the whole path, and the entries follow once the name is free.
        TEST_P(LongFolderAnnotationTest, ForeignFileInItsPlaceIsKeptAndTheEntriesFollowLater)
        {
            ASSERT_TRUE(Save(s_rectangles[0]).empty());
            WriteFile(FilePath(".json"), "foreign");

            // The expected line joins m_outDirectory with the file name instead of using FilePath,
            // so that it names the whole path of the file.
            const std::filesystem::path whole = m_application.m_outDirectory / (m_file.guid.ToString() + ".json");
            EXPECT_EQ(Save(s_rectangles[1]),
                      std::vector<std::string>{"Error: Failed to save meta file: \"" + whole.string() + "\""});
            EXPECT_FALSE(m_saved);
            EXPECT_EQ(ReadFile(FilePath(".json")), "foreign");

            std::filesystem::remove(FilePath(".json"));
            EXPECT_TRUE(Save(s_rectangles[2]).empty());
            EXPECT_TRUE(m_saved);
            EXPECT_EQ(ReadFile(FilePath(".json")), AnnotationDocument(m_file.guid.ToString(), EntryIds(), s_rectangles));
        }

        // The empty first argument leaves the suite without a prefix, and each case is named after
        // its param.name.
        INSTANTIATE_TEST_SUITE_P(, LongFolderAnnotationTest, ::testing::ValuesIn(s_longFolderCases),
                                 [](const auto& info) { return std::string(info.param.name); });

        // The run's own file: created by the first call and kept for every later one.
        TEST_F(AnnotationModeTest, RunKeepsOneFileAcrossCalls)
        {
            Rectangle first = s_rectangles[0];
            Rectangle second = s_rectangles[1];
            Result result;
            result.creationTime = s_creationTime;
            result.capture = &m_capture;
            result.rectangle = &first;
            // This overload takes no AnnotationFile. It creates the run's file on the first call
            // and adds to that same file on the second.
            m_application.SaveAnnotation(result);
            result.rectangle = &second;
            m_application.SaveAnnotation(result);

            const std::vector<std::string> names = NamesWith(".json");
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(ListOutput(), (std::vector<std::string>{names[0] + ".json", names[0] + ".png"}));
            const std::string document = ReadFile(OutputFile(names[0] + ".json"));
            // xmax 13 belongs to the first rectangle and xmax 40 to the second, so finding 13
            // first shows the entries are kept in call order.
            EXPECT_TRUE(document.find("\"xmax\": 13") < document.find("\"xmax\": 40")) << document;
            // xmax 21 belongs to the third rectangle, which was never saved, so it must be missing
            // from the file.
            EXPECT_EQ(document.find("\"xmax\": 21"), std::string::npos);
        }
    }
}
