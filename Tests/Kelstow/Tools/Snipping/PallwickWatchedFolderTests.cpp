#include "Kelstow/Tools/Snipping/PallwickRunFixture.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        // One line of inotifywait's report: the events, comma-separated, and the name.
        struct WatchedEvent
        {
            std::string events;
            std::string name;

            friend bool operator==(const WatchedEvent&, const WatchedEvent&) = default;
        };

        void PrintTo(const WatchedEvent& value, std::ostream* stream)
        {
            *stream << value.events << " " << value.name;
        }

        // Names that a finished file never has: a hidden one (".NAME.NUMBER.tmp") and the one
        // that a file made without a name shows under ("#" and its inode number).
        bool IsFinishedName(const std::string& name)
        {
            return !name.empty() && name[0] != '.' && name[0] != '#';
        }

        // What happened under finished names, in order.
        std::vector<WatchedEvent> ParseFinished(const std::string& report)
        {
            std::vector<WatchedEvent> events;
            std::istringstream lines(report);
            for (std::string line; std::getline(lines, line);)
            {
                const std::size_t space = line.find(' ');
                WatchedEvent event{line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1)};
                if (IsFinishedName(event.name))
                {
                    events.push_back(std::move(event));
                }
            }
            return events;
        }

        WatchedEvent MovedTo(const std::filesystem::path& file)
        {
            return {"MOVED_TO", file.filename().string()};
        }
    }

    // A script that waits for finished files in the output folder as scripts usually do, for a
    // file closed after writing or one moved in (editors save by rename): `inotifywait -m -e
    // close_write,moved_to` (Debian package inotify-tools), started before the program.
    class PallwickWatchedFolderTest : public PallwickRunTest
    {
    protected:
        void SetUp() override
        {
            PallwickRunTest::SetUp();
            m_folder = Scratch() + "/watched";
            std::filesystem::create_directories(m_folder);
            m_watcher = std::make_unique<BackgroundChild>(std::vector<std::string>{
                "inotifywait", "-m", "-e", "close_write,moved_to", "--format", "%e %f", m_folder});
            ASSERT_TRUE(Eventually(
                [&] { return m_watcher->GetErrors().find("Watches established.") != std::string::npos; }))
                << "inotifywait did not watch the folder: " << m_watcher->GetErrors();
        }

        // Starts the program on the folder with `arguments`, makes two selections and ends the
        // run with Escape.
        void SnipTwiceInto(std::vector<std::string> arguments)
        {
            arguments.insert(arguments.end(), {"-o", m_folder});
            BackgroundChild& program = Start(arguments);
            ASSERT_TRUE(WaitForOverlay().has_value());
            Drag(-300, -200, 100, 50);
            Drag(100, 100, 40, 30);
            TapEscape();
            const ChildResult& result = program.Finish();
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(LastJsonDocument(result.out), s_success);
        }

        // What the watcher reported under finished names, once it reported `count` of them.
        std::vector<WatchedEvent> WaitForFinished(std::size_t count)
        {
            Eventually([&] { return ParseFinished(m_watcher->GetOutput()).size() >= count; });
            return ParseFinished(m_watcher->GetOutput());
        }

        std::string m_folder;
        std::unique_ptr<BackgroundChild> m_watcher;
    };

    // Each snip's image and then its JSON file arrive under their names when they are whole,
    // and nothing else shows under those names.
    TEST_F(PallwickWatchedFolderTest, ReportsEachSnipsImageAndJsonUnderTheirNames)
    {
        SnipTwiceInto({});
        const std::vector<std::filesystem::path> images = FilesWithExtension(m_folder, ".png");
        const std::vector<std::filesystem::path> documents = FilesWithExtension(m_folder, ".json");
        ASSERT_EQ(images.size(), 2u);
        ASSERT_EQ(documents.size(), 2u);
        EXPECT_EQ(FilesIn(m_folder).size(), 4u);

        const std::vector<WatchedEvent> events = WaitForFinished(4);
        ASSERT_EQ(events.size(), 4u) << m_watcher->GetOutput();
        // The snips in the order they were saved.
        const std::size_t first = events[0] == MovedTo(images[0]) ? 0 : 1;
        for (const std::size_t snip : {first, 1 - first})
        {
            SCOPED_TRACE(images[snip].filename().string());
            const std::size_t at = snip == first ? 0 : 2;
            EXPECT_EQ(events[at], MovedTo(images[snip]));
            EXPECT_EQ(events[at + 1], MovedTo(documents[snip]));
            Multimedia::Bitmap image;
            EXPECT_TRUE(image.LoadFromFile(images[snip]));
            EXPECT_FALSE(ParseJson(ReadFile(documents[snip].string())).HasParseError());
        }
    }

    // An annotation run's capture arrives once, its JSON file with every selection.
    TEST_F(PallwickWatchedFolderTest, ReportsTheAnnotationCaptureAndEachJsonUnderTheirNames)
    {
        SnipTwiceInto({"-a", "true"});
        const std::vector<std::filesystem::path> images = FilesWithExtension(m_folder, ".png");
        const std::vector<std::filesystem::path> documents = FilesWithExtension(m_folder, ".json");
        ASSERT_EQ(images.size(), 1u);
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_EQ(FilesIn(m_folder).size(), 2u);

        const std::vector<WatchedEvent> events = WaitForFinished(3);
        EXPECT_EQ(events, (std::vector<WatchedEvent>{MovedTo(images[0]), MovedTo(documents[0]),
                                                     MovedTo(documents[0])}))
            << m_watcher->GetOutput();
        const rapidjson::Document document = ParseJson(ReadFile(documents[0].string()));
        ASSERT_FALSE(document.HasParseError());
        EXPECT_EQ(document["annotations"].Size(), 2u);
    }
}
