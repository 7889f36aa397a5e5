#include "Kelstow/Tools/Snipping/ReturnCodeNames.hpp"
#include "Kelstow/Tools/Snipping/SnipFilesFixture.hpp"
#include "Support/XServer.hpp"
#include "System/Processes/Parameters.hpp"
#include "System/Runtime/ApplicationParameters.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        using System::Desktop::WindowEvent;
        using System::Desktop::WindowEventType;
        using System::Device::Keyboard::Key;

        // The application's two callbacks, with the snipping tool not started: what they answer
        // and what they change. A server of its own answers the pointer position.
        class RunCallbacksTest : public SnipFilesTest
        {
        protected:
            RunCallbacksTest()
            {
                m_server.UseAsDefault();
                m_application.m_oneShot = false;
                m_application.m_annotate = false;
            }

            bool Snip(Multimedia::Bitmap& snip)
            {
                System::Math::Rectangle rectangle{2, 3, 12, 11};
                Result result;
                result.creationTime = s_creationTime;
                result.capture = &m_capture;
                result.snip = &snip;
                result.rectangle = &rectangle;
                bool answer = false;
                CaptureLog([&] { answer = m_application.OnSnipCallback(result); });
                return answer;
            }

            // A whole run of the program in this process with the options after the program's
            // name; answers what it printed.
            std::string RunInProcess(std::vector<std::string> options)
            {
                System::Processes::Parameters parameters;
                options.insert(options.begin(), "Pallwick");
                parameters.Add(std::move(options));
                System::Runtime::ApplicationParameters applicationParameters;
                applicationParameters.m_parameters = &parameters;
                CapturedOutput output;
                m_application.Main(applicationParameters);
                return output.Take();
            }

            // A run in annotation mode into the output folder that ends before the overlay
            // opens: its capture file does not exist.
            std::string RunWithMissingCaptureFile()
            {
                const std::string missing = (std::filesystem::path(m_workingFolder.GetPath()) / "missing.png").string();
                return RunInProcess({"-a", "True", "-o", m_output.GetPath(), "-f", missing});
            }

            static WindowEvent Event(WindowEventType type, Key key = Key::Undefined, bool pressed = true,
                                     std::uint8_t button = 0)
            {
                WindowEvent event;
                event.type = type;
                event.key = key;
                event.pressed = pressed ? 1 : 0;
                event.button = button;
                return event;
            }

            XServer m_server{WithOpenGl()};
            Multimedia::Bitmap m_capture = MakeOpaqueBitmap(40, 30);
        };

        TEST_F(RunCallbacksTest, SnipsAreSavedAndTheToolResetsUnlessOneShot)
        {
            Multimedia::Bitmap first = MakeOpaqueBitmap(10, 8, 1);
            EXPECT_TRUE(Snip(first));
            EXPECT_TRUE(m_application.m_running);
            EXPECT_EQ(NamesWith(".png").size(), 1u);
            EXPECT_EQ(NamesWith(".json"), NamesWith(".png"));

            m_application.m_oneShot = true;
            Multimedia::Bitmap second = MakeOpaqueBitmap(10, 8, 2);
            EXPECT_FALSE(Snip(second));
            EXPECT_FALSE(m_application.m_running);
            EXPECT_EQ(NamesWith(".png").size(), 2u);
            EXPECT_EQ(NamesWith(".json"), NamesWith(".png"));
        }

        TEST_F(RunCallbacksTest, AnnotationModeSavesTheCaptureAndTheAnnotationFile)
        {
            m_application.m_annotate = true;
            Multimedia::Bitmap unused;
            EXPECT_TRUE(Snip(unused));
            EXPECT_TRUE(Snip(unused));
            EXPECT_TRUE(m_application.m_running);
            const std::vector<std::string> images = NamesWith(".png");
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(NamesWith(".json"), images);
            Multimedia::Bitmap capture;
            ASSERT_TRUE(capture.LoadFromFile(OutputFile(images[0] + ".png")));
            EXPECT_EQ(PixelBytes(capture), PixelBytes(m_capture));
        }

        TEST_F(RunCallbacksTest, InputEventsAreHandledAndOthersAreNot)
        {
            struct EventCase
            {
                WindowEvent event;
                bool handled;
            };
            const EventCase cases[] = {
                {Event(WindowEventType::Key, Key::Space, true), true},
                {Event(WindowEventType::Key, Key::Space, false), true},
                {Event(WindowEventType::PointerMove), true},
                {Event(WindowEventType::Wheel), true},
                // A wheel notch is a press and a release: only the press is a step.
                {Event(WindowEventType::Wheel, Key::Undefined, false), false},
                {Event(WindowEventType::Button, Key::Undefined, true, 1), true},
                {Event(WindowEventType::Button, Key::Undefined, false, 3), true},
                {Event(WindowEventType::Shortcut, Key::Escape, false), false},
                {Event(WindowEventType::Paint), false},
                // Pressing Escape is an ordinary key.
                {Event(WindowEventType::Key, Key::Escape, true), true},
            };
            for (const EventCase& eventCase : cases)
            {
                EXPECT_EQ(m_application.OnWindowEvent(eventCase.event), eventCase.handled)
                    << static_cast<int>(eventCase.event.type);
                EXPECT_TRUE(m_application.m_running) << static_cast<int>(eventCase.event.type);
            }
        }

        // A snip that is not on disk marks the run for good; in annotation mode the file answers
        // for every selection, so entries that go out with a later write count as saved.
        TEST_F(RunCallbacksTest, RunRemembersSelectionsThatAreNotOnDisk)
        {
            m_application.m_selectionsSaved = true;
            const std::filesystem::path folder = m_application.m_outDirectory;
            m_application.m_outDirectory = folder / "missing";
            Multimedia::Bitmap first = MakeOpaqueBitmap(10, 8, 1);
            EXPECT_TRUE(Snip(first));
            EXPECT_FALSE(m_application.m_selectionsSaved);
            m_application.m_outDirectory = folder;
            Multimedia::Bitmap second = MakeOpaqueBitmap(10, 8, 2);
            EXPECT_TRUE(Snip(second));
            EXPECT_EQ(NamesWith(".png").size(), 1u);
            EXPECT_FALSE(m_application.m_selectionsSaved);
        }

        TEST_F(RunCallbacksTest, AnnotationEntriesWrittenLaterCountAsSaved)
        {
            m_application.m_annotate = true;
            m_application.m_selectionsSaved = true;
            Multimedia::Bitmap unused;
            EXPECT_TRUE(Snip(unused));
            EXPECT_TRUE(m_application.m_selectionsSaved);
            const std::vector<std::string> names = NamesWith(".json");
            ASSERT_EQ(names.size(), 1u);
            // Someone else's file in its place: the second entry waits.
            const std::string document = OutputFile(names[0] + ".json");
            WriteFile(document, "{}");
            EXPECT_TRUE(Snip(unused));
            EXPECT_FALSE(m_application.m_selectionsSaved);
            std::filesystem::remove(document);
            EXPECT_TRUE(Snip(unused));
            EXPECT_TRUE(m_application.m_selectionsSaved);
        }

        // The run's annotation file and what the run lost belong to that run: a second run in the
        // same process starts a file of its own and owes nothing for the first.
        TEST_F(RunCallbacksTest, SecondRunInTheProcessStartsClean)
        {
            m_application.m_annotate = true;
            const std::filesystem::path folder = m_application.m_outDirectory;
            m_application.m_outDirectory = folder / "missing";
            Multimedia::Bitmap unused;
            EXPECT_TRUE(Snip(unused));
            ASSERT_FALSE(m_application.m_selectionsSaved);
            EXPECT_TRUE(m_application.OnWindowEvent(Event(WindowEventType::Key, Key::Escape, false)));
            ASSERT_FALSE(m_application.m_running);

            const std::string printed = RunWithMissingCaptureFile();
            const std::string failure(Kelstow::Tools::s_returnCodeNameFailedToLoadFile);
            EXPECT_NE(printed.find("\"name\": \"" + failure + "\""), std::string::npos) << printed;
            EXPECT_TRUE(m_application.m_running);
            EXPECT_TRUE(m_application.m_selectionsSaved);

            ASSERT_EQ(m_application.m_outDirectory, folder);
            EXPECT_TRUE(Snip(unused));
            EXPECT_TRUE(m_application.m_selectionsSaved);
            const std::vector<std::string> images = NamesWith(".png");
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(NamesWith(".json"), images);
        }

        // The code table is the process's, made by the first run: a later run lists every code once too.
        TEST_F(RunCallbacksTest, SecondRunInTheProcessPrintsTheSameCodeTable)
        {
            const std::string first = RunInProcess({"-src"});
            EXPECT_EQ(RunInProcess({"-src"}), first);
            const std::string success = "\"name\": \"" + std::string(Kelstow::Tools::s_returnCodeNameSuccess) + "\"";
            const std::size_t position = first.find(success);
            ASSERT_NE(position, std::string::npos) << first;
            EXPECT_EQ(first.find(success, position + 1), std::string::npos) << first;
        }

        TEST_F(RunCallbacksTest, ReleasingEscapeEndsTheRun)
        {
            EXPECT_TRUE(m_application.OnWindowEvent(Event(WindowEventType::Key, Key::Escape, false)));
            EXPECT_FALSE(m_application.m_running);
            EXPECT_FALSE(m_application.m_snippingTool.IsActive());
        }
    }
}
