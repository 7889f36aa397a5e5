/*
 * Tests the popup that the snipping application shows after a save, drawn by its own renderer onto
 * a real overlay window on a private X server with OpenGL. SetUp starts the server, points the
 * application's display at it, creates and shows the window, then initializes and sizes the
 * renderer. TearDown undoes these steps in reverse, stopping the popup first and destroying the
 * renderer only if it was initialized. The tests read the popup's TextData, that is its glyph
 * layers and model matrix. They also read back drawn pixels, check the text's scale over several
 * viewport sizes, and check which path is shown after SaveSnip and SaveAnnotation.
 */
#include "Kelstow/Tools/Snipping/AnnotationFile.hpp"
#include "Kelstow/Tools/Snipping/SnipFilesFixture.hpp"
#include "Support/BuildTree.hpp"
#include "Support/XServer.hpp"
#include "System/Desktop/Window.hpp"

#include <GL/gl.h>
#include <GL/glx.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    namespace
    {
        // With this 400 x 300 viewport the popup is centred on x = 200, and its base sits at 0.15
        // * 300 = 45.
        constexpr System::Math::Size2 s_windowSize{400, 300};

        // The snipping program's renderer on an overlay window of a private X server, with the
        // shaders and the font of the build's application folder.
        class SnipPopupTest : public SnipFilesTest
        {
        protected:
            void SetUp() override
            {
                m_server = std::make_unique<XServer>(WithOpenGl());
                // The server becomes the default display before the window is created, so the
                // window is made on it.
                m_server->UseAsDefault();
                m_connection = OpenDisplay(m_server->GetDisplayName());
                m_handle = m_connection.get();
                m_application.m_display = &m_handle;
                // The renderer loads its shaders and font from this folder when it is initialized,
                // further below.
                m_application.m_configCache.m_applicationDirectory = Orvia::Tests::BinDirectory();
                m_window = std::make_unique<System::Desktop::Window>(nullptr, "Overlay", System::Math::Coordinate2{0, 0},
                                                                     s_windowSize, System::Desktop::Window::Style{3});
                ASSERT_TRUE(m_window->Create());
                m_window->Show();
                // Waits until the X server has handled the window's creation and mapping before
                // the renderer binds to the native handle.
                XSync(m_handle, False);
                ASSERT_TRUE(Renderer().Initialize(m_window->GetNativeHandle(), "Overlay"));
                // Set only after Initialize succeeds; a failed ASSERT returns before this line, so
                // TearDown skips Destroy.
                m_initialized = true;
                // Sets the viewport that the popup's scale and position are computed from.
                Renderer().Resize(m_window->GetNativeHandle(), static_cast<std::int32_t>(s_windowSize.width),
                                  static_cast<std::int32_t>(s_windowSize.height));
            }

            void TearDown() override
            {
                // Runs before the renderer is destroyed, because the popup's text lives in the
                // renderer's text renderer.
                m_application.m_popupText.Stop(Renderer());
                if (m_initialized)
                {
                    Renderer().Destroy(m_window->GetNativeHandle());
                }
                m_window.reset();
                // Cleared before the connection closes, so the application no longer points at
                // m_handle once the display behind it is gone.
                m_application.m_display = nullptr;
                m_connection.reset();
                m_server.reset();
            }

            Graphics::Renderer::Renderer& Renderer() { return m_application.m_renderer; }

            Graphics::Renderer::TextData* PopupData()
            {
                // Returns null if the popup has no text; the tests assert on this before using the
                // result.
                return Renderer().m_textRenderer.GetTextData(m_application.m_popupText.GetTextId());
            }

            // The glyph layers a text of `text` draws, in order; spaces draw none.
            std::vector<std::int32_t> Layers(const std::string& text)
            {
                std::vector<std::int32_t> layers;
                for (const char character : text)
                {
                    if (character != ' ')
                    {
                        // The glyph table starts at the space character (32). A character below 32
                        // gives a wrapped, huge index, so at() throws instead of reading past the
                        // table.
                        layers.push_back(static_cast<std::int32_t>(
                            Renderer().m_textRenderer.GetGlyphs().at(static_cast<std::size_t>(character - 32)).layer));
                    }
                }
                return layers;
            }

            // What the frame holds at (x, y), y up from the bottom, before it is presented.
            static std::uint32_t FramePixel(int x, int y)
            {
                std::uint32_t pixel = 0;
                // glReadPixels reads the current back buffer, which has not yet been swapped. With
                // GL_BGRA and the reversed packed type, the value holds alpha in its top byte and
                // blue in its lowest byte.
                glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
                // The alpha byte is dropped, so only colour counts: a cleared pixel reads 0.
                return pixel & 0x00FFFFFF;
            }

            std::unique_ptr<XServer> m_server;
            DisplayPointer m_connection;
            ::Display* m_handle = nullptr;
            std::unique_ptr<System::Desktop::Window> m_window;
            bool m_initialized = false;
        };

        // The text centred on the viewport's width, 0.15 of its height above the bottom, in front.
        TEST_F(SnipPopupTest, PathTextIsCentredNearTheBottomAndDrawn)
        {
            m_application.ShowPopupText("Saved here", std::chrono::seconds(1));

            Graphics::Renderer::TextData* data = PopupData();
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->indices, Layers("Saved here"));
            ASSERT_GT(data->width, 0u);
            // The font scale for 24 pixels; at a viewport height of 300 the size stays at its
            // floor of 24.
            const float scale = Renderer().m_textRenderer.GetFontScale(24);
            // Centring: if, say, width were 100 and scale 0.5, left would be 200 - 25 = 175.
            const float left = 200.0f - static_cast<float>(data->width) * scale / 2.0f;
            // The first two columns scale x and y, and the third column is zero, which flattens
            // depth. The last column places the text at (left, 45) with a z of 1.5.
            EXPECT_EQ(data->model, glm::mat4(glm::vec4(scale, 0, 0, 0), glm::vec4(0, scale, 0, 0), glm::vec4(0, 0, 0, 0),
                                             glm::vec4(left, 45.0f, 1.5f, 1.0f)));

            // Drawn in the band above y = 45 between the text's ends, and nowhere above it.
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // The text is drawn into the cleared buffer without presenting, so FramePixel reads
            // exactly this frame.
            Renderer().m_textRenderer.Render(Renderer());
            const int right = static_cast<int>(left + static_cast<float>(data->width) * scale);
            int lit = 0;
            // Every lit pixel in the band from y = 40 to 74 must fall between the text's ends,
            // with one pixel of slack for rounding. More than 50 lit pixels shows the text was
            // really drawn.
            for (int y = 40; y < 75; ++y)
            {
                for (int x = 0; x < 400; ++x)
                {
                    if (FramePixel(x, y) != 0)
                    {
                        ++lit;
                        EXPECT_TRUE(x >= static_cast<int>(left) - 1 && x <= right + 1) << x << ", " << y;
                    }
                }
            }
            EXPECT_GT(lit, 50);
            // The rest of the frame is sampled every fifth pixel, which keeps the number of
            // single-pixel reads low.
            for (int y = 80; y < 300; y += 5)
            {
                for (int x = 0; x < 400; x += 5)
                {
                    ASSERT_EQ(FramePixel(x, y), 0u) << x << ", " << y;
                }
            }
        }

        struct SizeCase
        {
            const char* name;
            std::int32_t width;
            std::int32_t height;
            std::uint16_t pixelSize;
        };

        void PrintTo(const SizeCase& value, std::ostream* os)
        {
            *os << value.name;
        }

        class PopupSizeTest : public SnipPopupTest, public ::testing::WithParamInterface<SizeCase>
        {
        };

        // 24 pixels times the renderer's scale factor (the viewport height over 1080), at least 24.
        TEST_P(PopupSizeTest, FollowsTheScaleFactor)
        {
            Renderer().Resize(m_window->GetNativeHandle(), GetParam().width, GetParam().height);
            m_application.ShowPopupText("/tmp/x.png", std::chrono::seconds(1));

            Graphics::Renderer::TextData* data = PopupData();
            ASSERT_NE(data, nullptr);
            const float scale = Renderer().m_textRenderer.GetFontScale(GetParam().pixelSize);
            EXPECT_FLOAT_EQ(data->model[0][0], scale);
            EXPECT_FLOAT_EQ(data->model[1][1], scale);
            // The integer division follows the centre the renderer is expected to use: a width of
            // 1921 centres on 960, not on 960.5.
            EXPECT_FLOAT_EQ(data->model[3][0],
                            static_cast<float>(GetParam().width / 2) - static_cast<float>(data->width) * scale / 2.0f);
            EXPECT_FLOAT_EQ(data->model[3][1], 0.15f * static_cast<float>(GetParam().height));
        }

        const SizeCase s_sizeCases[] = {
            {"SmallWindow", 400, 300, 24},
            {"FullHd", 1920, 1080, 24},
            {"OddWidth", 1921, 1000, 24},
            {"DoubleHeight", 3840, 2160, 48},
            {"ScaleTwoAndAHalf", 4800, 2700, 60},
            {"Fractional", 1920, 1500, 33},
        };

        INSTANTIATE_TEST_SUITE_P(Viewports, PopupSizeTest, ::testing::ValuesIn(s_sizeCases),
                                 [](const auto& info) { return std::string(info.param.name); });

        // A relative output folder is written relative to the current folder, and the popup
        // names the file in full: the image of a snip, the JSON file of an annotation.
        TEST_F(SnipPopupTest, SavedFilesAreShownWithTheirFullPath)
        {
            std::filesystem::create_directories("shots");
            // A relative folder, which resolves against the test's working folder, the current
            // folder set by the fixture.
            m_application.m_outDirectory = "shots";
            const std::filesystem::path folder = std::filesystem::path(m_workingFolder.GetPath()) / "shots";

            Multimedia::Bitmap capture = MakeOpaqueBitmap(40, 30);
            Multimedia::Bitmap snip = MakeOpaqueBitmap(4, 4);
            System::Math::Rectangle rectangle{1, 2, 5, 6};
            Result result;
            result.creationTime = s_creationTime;
            result.capture = &capture;
            result.snip = &snip;
            result.rectangle = &rectangle;
            m_application.SaveSnip(result);

            const std::vector<std::string> snipFiles = List(folder);
            ASSERT_EQ(snipFiles.size(), 2u);
            ASSERT_NE(PopupData(), nullptr);
            // The sorted list puts the JSON file first, so snipFiles[1] is the image. The popup
            // spells the image's absolute path, not the relative "shots/..." path it was given.
            EXPECT_EQ(PopupData()->indices, Layers((folder / snipFiles[1]).string()));

            Kelstow::Tools::AnnotationFile file;
            // The annotation is saved with the same Result. Its guid is read only after this call,
            // and the popup then names that GUID's JSON file in the same folder.
            m_application.SaveAnnotation(result, file);
            ASSERT_NE(PopupData(), nullptr);
            EXPECT_EQ(PopupData()->indices, Layers((folder / (file.guid.ToString() + ".json")).string()));
        }
    }
}
