#include "Graphics/Tools/SnippingToolFixture.hpp"

#include "Support/TempFolder.hpp"
#include "Support/TestApplication.hpp"
#include "System/Desktop/PointerQuery.hpp"
#include "System/Desktop/WindowEvent.hpp"
#include "System/Device/Mouse/Mouse.hpp"
#include "System/Runtime/Application.hpp"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Orvia::Graphics::Tools
{
    namespace
    {
        Tests::TestApplication s_application;

        // Renderer objects that exist, of the ids a tool started with.
        int CountObjects(Renderer::Renderer& renderer, const ObjectIds& ids)
        {
            int count = 0;
            for (const Renderer::LineId id :
                 {ids.outline, ids.horizontalGuide, ids.verticalGuide, ids.horizontalCross, ids.verticalCross})
            {
                count += renderer.m_lineRenderer.GetLineData(id) != nullptr;
            }
            for (const Renderer::TextureId id : {ids.snip, ids.magnifier})
            {
                count += renderer.m_textureRenderer.GetTextureData(id) != nullptr;
            }
            for (const Renderer::TextId id : {ids.coordinates, ids.magnification})
            {
                count += renderer.m_textRenderer.GetTextData(id) != nullptr;
            }
            return count;
        }

        // A start whose capture fails answers false, says why, and leaves the tool inactive
        // with none of its renderer objects.
        void ExpectStartFailsOnTheCapture(SnippingTool& tool, ToolContext context, Renderer::Renderer& renderer,
                                          const ObjectIds& ids)
        {
            Tests::CapturedOutput output;
            EXPECT_FALSE(tool.Start(context, SnippingTool::Config{}, renderer));
            const std::string lines = output.Take();
            EXPECT_NE(lines.find("Error: Failed to get display capture.\n"), std::string::npos) << lines;
            EXPECT_FALSE(tool.IsActive());
            EXPECT_EQ(CountObjects(renderer, ids), 0);
        }
    }

    TEST_F(SnippingToolTest, ShowsTheCaptureUprightDimmedAndCentredOnTheDisplay)
    {
        StartDisplay();
        StartTool(Pattern(400, 300), 0, 0);
        ASSERT_TRUE(m_tool.IsActive());
        const Renderer::TextureData* snip = Texture(m_ids.snip);
        ASSERT_NE(snip, nullptr);
        EXPECT_EQ(snip->model[0], glm::vec4(400, 0, 0, 0));
        EXPECT_EQ(snip->model[1], glm::vec4(0, 300, 0, 0));
        EXPECT_EQ(snip->model[3], glm::vec4(960, 540, 0.1f, 1));
        EXPECT_EQ(snip->color, glm::vec4(0.5f, 0.5f, 0.5f, 1));

        Render();
        // 400 x 300 pixels around the centre (960, 540), the first row at the top. The magnifier
        // covers the capture from (792, 422) on; the pointer, held to the capture's top-left
        // corner, puts the guides over its top row and its second column.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 1}, {399, 1}, {0, 299}, {399, 299}, {20, 250}})
        {
            EXPECT_TRUE(Near(Shown(760 + x, 390 + y), Scaled(PatternColour(x, y), 0.5f))) << x << ", " << y;
        }
        EXPECT_EQ(Shown(759, 500), Tests::s_black);
        EXPECT_EQ(Shown(1160, 500), Tests::s_black);
        EXPECT_EQ(Shown(900, 389), Tests::s_black);
        EXPECT_EQ(Shown(900, 690), Tests::s_black);
    }

    TEST_F(SnippingToolTest, SizesTheMagnifierToAnEighthOfTheDisplayHeight)
    {
        StartDisplay();
        for (const auto& [height, size] : std::vector<std::pair<int, std::uint32_t>>{
                 {1080, 256}, {720, 128}, {768, 128}, {1440, 256}, {2160, 512}, {264, 64}, {263, 32}, {100, 32}})
        {
            m_renderer.Resize(Native(), 1920, height);
            StartTool(Pattern(64, 64), 0, 0);
            EXPECT_EQ(m_tool.GetMagnifierSize(), (System::Math::Size2{size, size})) << height;
            // At the first factor, 4, the region is a quarter of the magnifier.
            ASSERT_NE(MagnifierTexture(), nullptr);
            EXPECT_EQ(MagnifierTexture()->gpuData.width, size / 4) << height;
            m_tool.Stop(m_renderer);
        }
    }

    TEST_F(SnippingToolTest, ShowsACaptureLargerThanTheDisplayAtTheLargestPowerOfTwoThatFits)
    {
        StartDisplay();
        for (const auto& [width, height, scale] : std::vector<std::tuple<std::uint16_t, std::uint16_t, float>>{
                 {1920, 1080, 1.0f}, {1921, 1080, 0.5f}, {1920, 1081, 0.5f}, {3840, 2160, 0.5f}, {3841, 2160, 0.25f},
                 {100, 100, 1.0f}})
        {
            StartTool(Pattern(width, height), 0, 0);
            const Renderer::TextureData* snip = Texture(m_ids.snip);
            ASSERT_NE(snip, nullptr);
            EXPECT_EQ(snip->model[0][0], width * scale) << width << " x " << height;
            EXPECT_EQ(snip->model[1][1], height * scale) << width << " x " << height;
            m_tool.Stop(m_renderer);
        }
    }

    TEST_F(SnippingToolTest, StartingARunningToolEndsTheProcess)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        StartDisplay();
        StartTool(Pattern(64, 64), 0, 0);
        EXPECT_DEATH(StartTool(Pattern(64, 64), 0, 0),
                     Tests::LiteralPattern("Assertion: m_snipState == SnipState::Inactive\n\tMessage: "
                                           "Snipping tool is already active."));
    }

    TEST(SnippingToolWithoutDisplaysTest, CapturingTheScreenBeforeTheDisplaySystemExistsEndsTheProcess)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The error handler leaves a dump file in the working folder.
        const Tests::TempFolder folder;
        SnippingTool tool;
        Renderer::Renderer renderer;
        ToolContext context;
        context.type = ToolEventType::MouseMove;
        context.displayId = 1;
        EXPECT_DEATH(
            {
                std::filesystem::current_path(folder.GetPath());
                tool.Start(context, SnippingTool::Config{}, renderer);
            },
            Tests::LiteralPattern("Assertion: s_instance->m_displaySystem.get() != nullptr\n\tMessage: "
                                  "Illegal attempt to get the 'Display System' before it was created."));
    }

    TEST_F(SnippingToolTest, ADisplayThatCannotBeCapturedIsLoggedAndLeavesTheToolInactive)
    {
        StartDisplay();
        m_displayId = 42;
        Tests::CapturedOutput output;
        StartTool({}, 0, 0);
        const std::string lines = output.Take();
        EXPECT_NE(lines.find("Error: Failed to get display capture.\n"), std::string::npos) << lines;
        EXPECT_FALSE(m_tool.IsActive());
        EXPECT_EQ(CountObjects(m_renderer, m_ids), 0);

        // Nothing reaches an inactive tool.
        Drag(10, 10, 100, 100);
        EXPECT_TRUE(m_selections.empty());
    }

    TEST_F(SnippingToolTest, AGrabWithoutAnImageIsAFailedCaptureAndLeavesTheToolInactive)
    {
        StartDisplay();
        // Without the application's connection the grab never reaches the callback.
        System::Runtime::Application& application = System::Runtime::Application::GetInstance();
        struct RestoreConnection
        {
            System::Runtime::Application& application;
            ::Display** handle;
            ~RestoreConnection() { application.m_display = handle; }
        } restore{application, std::exchange(application.m_display, nullptr)};
        ExpectStartFailsOnTheCapture(m_tool, Event(ToolEventType::MouseMove), m_renderer, m_ids);
    }

    TEST_F(SnippingToolTest, ADisplayWiderThanABitmapLineIsAFailedCapture)
    {
        // 16384 pixels of 4 bytes are one byte more than a bitmap line holds.
        StartDisplay({"16384x16x24", {}});
        ExpectStartFailsOnTheCapture(m_tool, Event(ToolEventType::MouseMove), m_renderer, m_ids);
    }

    TEST_F(SnippingToolTest, StartTellsWhetherTheToolRuns)
    {
        StartDisplay();
        ToolContext context = Event(ToolEventType::MouseMove);
        EXPECT_TRUE(m_tool.Start(context, SnippingTool::Config{}, m_renderer));
        EXPECT_TRUE(m_tool.IsActive());
        m_tool.Stop(m_renderer);
        m_renderer.Resize(Native(), 0, 0);
        EXPECT_FALSE(m_tool.Start(context, SnippingTool::Config{}, m_renderer));
        EXPECT_FALSE(m_tool.IsActive());
    }

    TEST_F(SnippingToolTest, ARendererWithoutASizeLeavesTheToolInactive)
    {
        StartDisplay();
        // Every placement is measured on the display's size, which the tool takes from the
        // renderer's viewport.
        m_renderer.Resize(Native(), 0, 0);
        Tests::CapturedOutput output;
        StartTool(Pattern(64, 64), 0, 0);
        const std::string lines = output.Take();
        EXPECT_NE(lines.find("Error: Failed to setup snipping tool.\n"), std::string::npos) << lines;
        EXPECT_FALSE(m_tool.IsActive());
        EXPECT_EQ(CountObjects(m_renderer, m_ids), 0);
    }

    TEST_F(SnippingToolTest, CapturesTheDisplayWithTheOverlayHiddenAndSelectsFromThatCapture)
    {
        StartDisplay();
        // A background of the root window: the server paints it again wherever the overlay
        // uncovers the root.
        const ::Window root = DefaultRootWindow(m_display);
        const Pixmap background = XCreatePixmap(m_display, root, 1920, 1080, 24);
        GC gc = XCreateGC(m_display, background, 0, nullptr);
        XSetForeground(m_display, gc, 0x203040);
        XFillRectangle(m_display, background, gc, 0, 0, 1920, 1080);
        XSetForeground(m_display, gc, 0xC08040);
        XFillRectangle(m_display, background, gc, 300, 200, 50, 40);
        XFreeGC(m_display, gc);
        XSetWindowBackgroundPixmap(m_display, root, background);
        XClearWindow(m_display, root);
        XFreePixmap(m_display, background);
        XSync(m_display, False);

        StartTool({}, 0, 0, true, m_window.get());
        ASSERT_TRUE(m_tool.IsActive());
        EXPECT_EQ(m_window->GetState(), System::Desktop::Window::State::Visible);
        Drag(290, 190, 360, 250);
        ASSERT_EQ(m_selections.size(), 1u);
        const Selection& selection = m_selections[0];
        EXPECT_EQ(selection.captureWidth, 1920);
        EXPECT_EQ(selection.captureHeight, 1080);
        EXPECT_EQ(selection.capture->GetBitsPerPixel(), 32);
        EXPECT_EQ(selection.rectangle, (Rectangle{290, 190, 360, 250}));
        ASSERT_EQ(selection.snip.size(), 70u * 60u);
        EXPECT_EQ(selection.snip[0], Opaque(0x20, 0x30, 0x40));
        EXPECT_EQ(selection.snip[10 * 70 + 10], Opaque(0xC0, 0x80, 0x40));
        EXPECT_EQ(selection.snip[49 * 70 + 59], Opaque(0xC0, 0x80, 0x40));
        EXPECT_EQ(selection.snip[50 * 70 + 60], Opaque(0x20, 0x30, 0x40));
    }

    TEST_F(SnippingToolTest, ADragWithTheLeftButtonSelectsARectangleInCapturePixels)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 500, 500);
        Drag(250, 260, 100, 200);
        ASSERT_EQ(m_selections.size(), 1u);
        const Selection first = m_selections[0];
        EXPECT_EQ(first.rectangle, (Rectangle{100, 200, 250, 260}));
        EXPECT_EQ(first.captureWidth, 1920);
        EXPECT_FALSE(first.points.has_value());
        ASSERT_EQ(first.snipWidth, 150);
        ASSERT_EQ(first.snipHeight, 60);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {149, 0}, {0, 59}, {149, 59}, {70, 33}})
        {
            EXPECT_EQ(first.snip[std::size_t(y) * 150 + x], PatternColour(100 + x, 200 + y)) << x << ", " << y;
        }

        // The tool is ready for the next selection, with the same capture and creation time.
        EXPECT_TRUE(m_tool.IsActive());
        Drag(1000, 1000, 1500, 1050);
        ASSERT_EQ(m_selections.size(), 2u);
        EXPECT_EQ(m_selections[1].rectangle, (Rectangle{1000, 1000, 1500, 1050}));
        EXPECT_EQ(m_selections[1].creationTime, first.creationTime);
        EXPECT_EQ(m_selections[1].capture, first.capture);
        EXPECT_LE(first.creationTime, std::chrono::system_clock::now());
    }

    TEST_F(SnippingToolTest, SpaceAndTheLeftButtonBeginAndEndASelectionInAnyPairing)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        const auto begin = [this](bool space) { space ? KeyEvent(Key::Space, true) : Button(true); };
        const auto end = [this](bool space) { space ? KeyEvent(Key::Space, false) : Button(false); };
        for (const auto& [spaceBegins, spaceEnds] :
             std::vector<std::pair<bool, bool>>{{false, false}, {true, true}, {true, false}, {false, true}})
        {
            m_selections.clear();
            Move(10, 20);
            begin(spaceBegins);
            // A release of the other kind, or a press of either, does nothing yet.
            spaceBegins ? Button(true) : KeyEvent(Key::Space, true);
            Move(30, 50);
            end(spaceEnds);
            ASSERT_EQ(m_selections.size(), 1u) << spaceBegins << spaceEnds;
            EXPECT_EQ(m_selections[0].rectangle, (Rectangle{10, 20, 30, 50})) << spaceBegins << spaceEnds;
        }
    }

    TEST_F(SnippingToolTest, ASelectionWithoutWidthOrHeightGoesOnUntilAReleaseOverARectangle)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        Move(100, 100);
        Button(true);
        // A click, a purely horizontal and a purely vertical drag finish nothing.
        Button(false);
        Move(150, 100);
        Button(false);
        KeyEvent(Key::Space, false);
        Move(100, 180);
        Button(false);
        EXPECT_TRUE(m_selections.empty());

        Move(90, 130);
        Button(false);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{90, 100, 100, 130}));
    }

    // A capture shown on a single pixel keeps a click a click: only a move to the pixel beyond
    // it selects.
    TEST_F(SnippingToolTest, AClickOnACaptureShownOnOnePixelSelectsNothing)
    {
        StartDisplay();
        StartTool(Pattern(1, 1), 960, 540);
        Button(true);
        Button(false);
        Move(0, 0);
        Button(false);
        EXPECT_TRUE(m_selections.empty());

        Move(1919, 1079);
        Button(false);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{0, 0, 1, 1}));
    }

    TEST_F(SnippingToolTest, ARightButtonReleaseDropsTheSelectionAndOtherEventsDoNotDisturbIt)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        Move(100, 100);
        Button(true);
        Move(200, 200);
        Button(false, false);
        // The selection is gone: the left release ends nothing and a new one starts here.
        Button(false);
        EXPECT_TRUE(m_selections.empty());

        Button(true);
        for (const Key key : {Key::Escape, Key::Q, Key::Return})
        {
            Tap(key);
        }
        Button(true, false);
        Wheel(0.0f);
        // An event of no kind (Xlib defines None as a macro).
        Send(Event(ToolEventType{0}));
        Move(250, 260);
        Button(false);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{200, 200, 250, 260}));
    }

    TEST_F(SnippingToolTest, ThePointerIsClampedToTheShownCaptureWithInclusiveLimits)
    {
        StartDisplay();
        // 400 x 300 shown at 760..1159 x 390..689.
        StartTool(Pattern(400, 300), 0, 0);
        Button(true);
        Move(1919, 1079);
        Button(false);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{0, 0, 400, 300}));
        ASSERT_EQ(m_selections[0].snip.size(), 400u * 300u);
        EXPECT_EQ(m_selections[0].snip.back(), PatternColour(399, 299));

        Drag(800, 400, 10, 2000);
        ASSERT_EQ(m_selections.size(), 2u);
        EXPECT_EQ(m_selections[1].rectangle, (Rectangle{0, 10, 40, 300}));
    }

    // The pointer stops on the last display column and row that show any of the capture, and a
    // selection's right and bottom edges are exclusive: a corner there takes the capture's last
    // column or row in, so that the whole capture can be selected, also where a reduced capture
    // ends inside a display pixel. Every other selection keeps its size.
    struct LastColumnCase
    {
        const char* name;
        std::uint16_t captureWidth;
        std::uint16_t captureHeight;
        int fromX;
        int fromY;
        int toX;
        int toY;
        Rectangle expected;
    };

    TEST_F(SnippingToolTest, ACornerOnTheShownCapturesLastColumnOrRowTakesItIn)
    {
        StartDisplay();
        for (const LastColumnCase& test : std::vector<LastColumnCase>{
                 {"whole display, down and right", 1920, 1080, 0, 0, 1919, 1079, {0, 0, 1920, 1080}},
                 {"whole display, up and left", 1920, 1080, 1919, 1079, 0, 0, {0, 0, 1920, 1080}},
                 {"last column only", 1920, 1080, 1919, 500, 1800, 400, {1800, 400, 1920, 500}},
                 {"last row only", 1920, 1080, 10, 20, 30, 1079, {10, 20, 30, 1080}},
                 {"one pixel short", 1920, 1080, 1918, 1078, 100, 100, {100, 100, 1918, 1078}},
                 // Shown at 760..1159 x 390..689; the pointer stops one pixel beyond, as before.
                 {"smaller capture, last pixel", 400, 300, 800, 400, 1159, 689, {40, 10, 400, 300}},
                 {"smaller capture, beyond it", 400, 300, 1900, 1000, 800, 400, {40, 10, 400, 300}},
                 {"smaller capture, short of it", 400, 300, 800, 400, 1158, 688, {40, 10, 398, 298}},
                 // At half size the last shown column and row show the capture's last two.
                 {"half size, whole", 3840, 2160, 0, 0, 1919, 1079, {0, 0, 3840, 2160}},
                 {"half size, short", 3840, 2160, 1918, 1078, 0, 0, {0, 0, 3836, 2156}},
                 // Shown at 960.5 x 540.5 from (480, 270): column 1440 shows the last one.
                 {"half size, odd, whole", 1921, 1081, 480, 270, 1440, 810, {0, 0, 1921, 1081}},
                 {"half size, odd, short", 1921, 1081, 480, 270, 1439, 809, {0, 0, 1918, 1078}},
                 // Shown at 961.5 x 541.5 from (480, 270): column 1441 and row 811 show the last
                 // pixels in part, beyond the centre plus half the shown size.
                 {"half size, not whole, down and right", 1923, 1083, 480, 270, 1441, 811, {0, 0, 1923, 1083}},
                 {"half size, not whole, up and left", 1923, 1083, 1441, 811, 480, 270, {0, 0, 1923, 1083}},
                 {"half size, not whole, up and right", 1923, 1083, 480, 811, 1441, 270, {0, 0, 1923, 1083}},
                 {"half size, not whole, display corners", 1923, 1083, 1919, 1079, 0, 0, {0, 0, 1923, 1083}},
                 {"half size, not whole, short", 1923, 1083, 1440, 810, 480, 270, {0, 0, 1920, 1080}},
                 {"half size, not whole, inside", 1923, 1083, 600, 300, 700, 400, {240, 60, 440, 260}},
                 // Shown at 961.75 x 135.25 from (480, 473): only column 1441 and row 608 take
                 // the last seven columns and five rows in.
                 {"quarter size, not whole, down and right", 3847, 541, 0, 0, 1919, 1079, {0, 0, 3847, 541}},
                 {"quarter size, not whole, up and left", 3847, 541, 1441, 608, 480, 473, {0, 0, 3847, 541}},
                 {"quarter size, not whole, down and left", 3847, 541, 1441, 473, 480, 608, {0, 0, 3847, 541}},
                 {"quarter size, not whole, short", 3847, 541, 1440, 607, 480, 473, {0, 0, 3840, 536}},
                 // Shown at 1919.5 x 500 from (1, 290), 500 x 1079.5 from (710, 1) and
                 // 1919.75 x 62.5 from (1, 509): the shown capture ends past the display, whose
                 // last column or row is the last to show any of it.
                 {"half size, past the display", 3839, 1000, 0, 0, 1919, 1079, {0, 0, 3839, 1000}},
                 {"half size, past the display, up and left", 3839, 1000, 1919, 1079, 0, 0, {0, 0, 3839, 1000}},
                 {"half size, past the display, short", 3839, 1000, 1918, 788, 1, 290, {0, 0, 3834, 996}},
                 {"half size, past the display's bottom", 1000, 2159, 1919, 1079, 0, 0, {0, 0, 1000, 2159}},
                 {"quarter size, past the display", 7679, 250, 1919, 1079, 1, 0, {0, 0, 7679, 250}},
                 // Shown on a single row or column, or less: the pointer goes one beyond it, as
                 // beyond an even extent, and a corner there takes it in. 101 x 1 shows at
                 // 910..1010 x 540, 1 x 77 at 960 x 502..578, 2 x 1 at 959..960 x 540.
                 {"one row, down and right", 101, 1, 0, 0, 1919, 1079, {0, 0, 101, 1}},
                 {"one row, up and left", 101, 1, 1919, 1079, 0, 0, {0, 0, 101, 1}},
                 {"one row, inside", 101, 1, 920, 0, 930, 1079, {10, 0, 20, 1}},
                 {"one row, short", 101, 1, 1009, 541, 0, 0, {0, 0, 99, 1}},
                 {"one column, down and left", 1, 77, 1919, 0, 0, 1079, {0, 0, 1, 77}},
                 {"one column, up and right", 1, 77, 0, 1079, 1919, 0, {0, 0, 1, 77}},
                 {"one column, inside", 1, 77, 960, 512, 961, 522, {0, 10, 1, 20}},
                 {"one pixel, down and right", 1, 1, 0, 0, 1919, 1079, {0, 0, 1, 1}},
                 {"one pixel, up and left", 1, 1, 961, 541, 960, 540, {0, 0, 1, 1}},
                 {"two by one, down and right", 2, 1, 0, 0, 1919, 1079, {0, 0, 2, 1}},
                 {"two by one, up and left", 2, 1, 1919, 1079, 0, 0, {0, 0, 2, 1}},
                 // At a quarter: 6001 x 3 shows at 210..1710 x 540 (0.75 of a row), 7001 x 1
                 // at 85..1835 x 540 and 3 x 4001 at 960 x 40..1040.
                 {"three rows at a quarter, down and right", 6001, 3, 0, 0, 1919, 1079, {0, 0, 6001, 3}},
                 {"three rows at a quarter, up and left", 6001, 3, 1919, 1079, 0, 0, {0, 0, 6001, 3}},
                 {"three rows at a quarter, short", 6001, 3, 0, 0, 1709, 1079, {0, 0, 5996, 3}},
                 {"three rows at a quarter, inside", 6001, 3, 310, 0, 410, 1079, {400, 0, 800, 3}},
                 {"one row at a quarter, up and right", 7001, 1, 0, 1079, 1919, 0, {0, 0, 7001, 1}},
                 {"one column at a quarter, down and right", 3, 4001, 0, 0, 1919, 1079, {0, 0, 3, 4001}},
                 {"one column at a quarter, up and left", 3, 4001, 1919, 1079, 0, 0, {0, 0, 3, 4001}}})
        {
            SCOPED_TRACE(test.name);
            m_selections.clear();
            StartTool(Pattern(test.captureWidth, test.captureHeight), 0, 0);
            Drag(test.fromX, test.fromY, test.toX, test.toY);
            ASSERT_EQ(m_selections.size(), 1u);
            const Selection& selection = m_selections[0];
            EXPECT_EQ(selection.rectangle, test.expected);
            const int width = test.expected.right - test.expected.left;
            const int height = test.expected.bottom - test.expected.top;
            ASSERT_EQ(selection.snipWidth, width);
            ASSERT_EQ(selection.snipHeight, height);
            EXPECT_EQ(selection.snip.front(), PatternColour(test.expected.left, test.expected.top));
            EXPECT_EQ(selection.snip.back(), PatternColour(test.expected.right - 1, test.expected.bottom - 1));
            m_tool.Stop(m_renderer);
        }
    }

    // A capture shown on a single row or column, or on less, lets the pointer go one beyond it
    // there and no further: a selection begun on a row beyond that would take nothing of the
    // capture in. Moved far past each side, the pointer stops on the first column and row that
    // show the capture on the near sides, and on `right` and `bottom` on the far ones; the guide
    // lines and the coordinates show where.
    struct ThinCaptureCase
    {
        const char* name;
        std::uint16_t captureWidth;
        std::uint16_t captureHeight;
        int left;
        int top;
        int right;
        int bottom;
    };

    TEST_F(SnippingToolTest, ThePointerGoesOneBeyondACaptureShownOnOneRowOrColumnAndNoFurther)
    {
        StartDisplay();
        for (const ThinCaptureCase& test : std::vector<ThinCaptureCase>{
                 // 101 x 1 shows at 910..1010 x 540: its odd width stops the pointer on its last
                 // column. 1 x 77 shows at 960 x 502..578, 2 x 1 at 959..960 x 540.
                 {"one row", 101, 1, 910, 540, 1010, 541},
                 {"one column", 1, 77, 960, 502, 961, 578},
                 {"one pixel", 1, 1, 960, 540, 961, 541},
                 {"two by one", 2, 1, 959, 540, 961, 541},
                 // At a quarter: 6001 x 3 shows at 210..1710 x 540 (0.75 of a row), 7001 x 1 at
                 // 85..1835 x 540 (a quarter of a row) and 3 x 4001 at 960 x 40..1040.
                 {"three rows at a quarter", 6001, 3, 210, 540, 1710, 541},
                 {"one row at a quarter", 7001, 1, 85, 540, 1835, 541},
                 {"one column at a quarter", 3, 4001, 960, 40, 961, 1040}})
        {
            SCOPED_TRACE(test.name);
            StartTool(Pattern(test.captureWidth, test.captureHeight), 960, 540);
            for (const auto& [x, y, shownX, shownY] : std::vector<std::tuple<int, int, int, int>>{
                     {0, 0, test.left, test.top},
                     {1919, 0, test.right, test.top},
                     {0, 1079, test.left, test.bottom},
                     {1919, 1079, test.right, test.bottom}})
            {
                Move(x, y);
                ASSERT_NE(Line(m_ids.verticalGuide), nullptr);
                ASSERT_NE(Line(m_ids.horizontalGuide), nullptr);
                EXPECT_EQ(Line(m_ids.verticalGuide)->model[3], glm::vec4(shownX, 0, 0.4f, 1)) << x << ", " << y;
                EXPECT_EQ(Line(m_ids.horizontalGuide)->model[3], glm::vec4(0, 1080 - shownY, 0.4f, 1))
                    << x << ", " << y;
                EXPECT_EQ(TextOf(m_ids.coordinates),
                          std::to_string(shownX - test.left) + "," + std::to_string(shownY - test.top))
                    << x << ", " << y;
            }
            m_tool.Stop(m_renderer);
        }
    }

    // Neither the outline nor the guide lines move for it: the outline's right and bottom lines
    // lie on the last column and row, inside the selection.
    TEST_F(SnippingToolTest, TheOutlineOfASelectionToTheCornerStaysOnTheDisplay)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        Move(1800, 1000);
        Button(true);
        Move(1919, 1079);
        const Renderer::LineData* outline = Line(m_ids.outline);
        ASSERT_NE(outline, nullptr);
        Render();
        for (const auto& [x, y] :
             std::vector<std::pair<int, int>>{{1799, 999}, {1919, 999}, {1799, 1079}, {1850, 1079}})
        {
            EXPECT_EQ(Shown(x, y), s_outline) << x << ", " << y;
        }
        Button(false);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{1800, 1000, 1920, 1080}));
    }

    TEST_F(SnippingToolTest, TheOutlineRunsOnePixelOutsideTheSelectionAndHidesAfterIt)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        Move(100, 200);
        Button(true);
        Move(250, 260);
        const Renderer::LineData* outline = Line(m_ids.outline);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->color, glm::vec4(141 / 255.0f, 65 / 255.0f, 184 / 255.0f, 1.0f));
        EXPECT_EQ(outline->thickness, 1.0f);
        EXPECT_EQ(outline->model[3], glm::vec4(99, 1080 - 260 - 1, 2, 1));

        Render();
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                 {99, 199}, {99, 230}, {99, 260}, {150, 199}, {150, 260}, {250, 199}, {250, 230}, {250, 260}})
        {
            EXPECT_EQ(Shown(x, y), s_outline) << x << ", " << y;
        }
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 200}, {249, 259}, {98, 230}, {150, 198}})
        {
            EXPECT_TRUE(Near(Shown(x, y), Scaled(PatternColour(x, y), 0.5f))) << x << ", " << y;
        }

        Button(false);
        ASSERT_EQ(m_selections.size(), 1u);
        Render();
        EXPECT_TRUE(Near(Shown(99, 230), Scaled(PatternColour(99, 230), 0.5f)));
        EXPECT_TRUE(Near(Shown(150, 199), Scaled(PatternColour(150, 199), 0.5f)));
    }

    // A picture loaded from a file is shown on whole pixels where a selection takes it, whether
    // its width and height are odd or even: each shown pixel is the file's pixel that a selection
    // there would take.
    TEST_F(SnippingToolTest, ALoadedPictureIsShownPixelForPixelWhereASelectionTakesIt)
    {
        StartDisplay();
        const Tests::TempFolder folder;
        const std::string file = folder.GetPath() + "/picture.png";
        for (const auto& [width, height] :
             std::vector<std::pair<std::uint16_t, std::uint16_t>>{{641, 401}, {640, 401}, {641, 400}, {640, 400}})
        {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            m_selections.clear();
            ASSERT_TRUE(Pattern(width, height).SaveAsPng(file));
            Multimedia::Bitmap picture;
            ASSERT_TRUE(picture.LoadFromFile(file));
            Multimedia::Bitmap shown;
            ASSERT_TRUE(shown.LoadFromFile(file));
            StartTool(std::move(shown), 0, 0);

            // Where a selection takes the picture's first pixel, and the whole picture from there.
            Drag(700, 400, 720, 410);
            ASSERT_EQ(m_selections.size(), 1u);
            const int left = 700 - m_selections[0].rectangle.left;
            const int top = 400 - m_selections[0].rectangle.top;
            Drag(left, top, left + width - 1, top + height - 1);
            ASSERT_EQ(m_selections.size(), 2u);
            EXPECT_EQ(m_selections[1].rectangle, (Rectangle{0, 0, width, height}));

            // The file's pixels, dimmed, and black around them. With the pointer on the last
            // pixel the guides lie on the picture's last row and the column after it; with the
            // pointer on the first one, on its first row and second column. The magnifier
            // stands clear of the rows compared.
            const auto compare = [&](int firstRow, int lastRow, int skippedColumn) {
                const std::vector<Rgba> pixels = ShownArea(left - 1, top - 1, width + 2, height + 2);
                ASSERT_EQ(pixels.size(), std::size_t(width + 2) * std::size_t(height + 2));
                int wrong = 0;
                for (int y = firstRow; y <= lastRow; ++y)
                {
                    for (int x = -1; x <= width; ++x)
                    {
                        if (x == skippedColumn)
                        {
                            continue;
                        }
                        const bool inside = x >= 0 && x < width && y >= 0 && y < height;
                        const Rgba expected = inside ? Scaled(PixelOf(picture, x, y), 0.5f) : Tests::s_black;
                        const Rgba actual = pixels[std::size_t(y + 1) * std::size_t(width + 2) + std::size_t(x + 1)];
                        if (!Near(actual, expected) && ++wrong <= 5)
                        {
                            ADD_FAILURE() << "picture pixel " << x << ", " << y << ": "
                                          << Near(actual, expected).message();
                        }
                    }
                }
                EXPECT_EQ(wrong, 0);
            };
            Render();
            compare(-1, height - 2, width);
            Move(left, top);
            Render();
            compare(height - 1, height, 1);
            m_tool.Stop(m_renderer);
        }
    }

    TEST_F(SnippingToolTest, WithoutCroppingTheSnipIsEmpty)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0, false);
        Drag(10, 10, 20, 30);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].snipSize, 0u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{10, 10, 20, 30}));
        EXPECT_EQ(m_selections[0].captureWidth, 1920);
    }

    TEST_F(SnippingToolTest, ACallbackAnsweringFalseOrNoCallbackStopsTheToolAndRemovesItsObjects)
    {
        StartDisplay();
        for (const bool withCallback : {true, false})
        {
            m_answer = false;
            if (!withCallback)
            {
                m_tool.m_snipCallback = nullptr;
            }
            StartTool(Pattern(1920, 1080), 0, 0);
            EXPECT_EQ(CountObjects(m_renderer, m_ids), 9);
            Drag(10, 10, 20, 30);
            EXPECT_EQ(m_selections.size(), 1u);
            EXPECT_FALSE(m_tool.IsActive());
            EXPECT_EQ(CountObjects(m_renderer, m_ids), 0);
            Render();
            EXPECT_EQ(Shown(15, 15), Tests::s_black);
        }
    }

    TEST_F(SnippingToolTest, ACallbackThatStopsTheToolLeavesItStopped)
    {
        StartDisplay();
        m_tool.m_snipCallback = [this](SnippingTool::Result& result) {
            Record(result);
            m_tool.Stop(m_renderer);
            return true;
        };
        StartTool(Pattern(1920, 1080), 0, 0);
        Drag(10, 10, 20, 30);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_FALSE(m_tool.IsActive());
        EXPECT_EQ(CountObjects(m_renderer, m_ids), 0);
        Drag(10, 10, 20, 30);
        EXPECT_EQ(m_selections.size(), 1u);
    }

    TEST_F(SnippingToolTest, AtHalfScaleTheSelectionIsInCapturePixelsAndTheCoordinatesInDisplayPixels)
    {
        StartDisplay();
        // Shown at 1000 x 600 from (460, 240).
        StartTool(Pattern(2000, 1200), 0, 0);
        Move(560, 340);
        Button(true);
        Move(660, 390);
        EXPECT_EQ(TextOf(m_ids.coordinates), "200,150");
        Button(false);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{200, 200, 400, 300}));
        ASSERT_EQ(m_selections[0].snipWidth, 200);
        ASSERT_EQ(m_selections[0].snipHeight, 100);
        EXPECT_EQ(m_selections[0].snip[0], PatternColour(200, 200));
    }

    TEST_F(SnippingToolTest, AStoppedToolStartsAgainOnANewCapture)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        m_tool.Stop(m_renderer);
        EXPECT_FALSE(m_tool.IsActive());
        m_tool.Stop(m_renderer);

        StartTool(Pattern(400, 300), 0, 0);
        ASSERT_TRUE(m_tool.IsActive());
        Drag(0, 0, 1919, 1079);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{0, 0, 400, 300}));
        EXPECT_EQ(MagnifierTexture()->gpuData.width, 64);
    }

    TEST_F(SnippingToolTest, ArrowKeysMoveThePointerOnePixelWithinTheDisplay)
    {
        StartDisplay({"3840x1080x24", {}}, true);
        const Tests::DisplayPointer user = Tests::OpenDisplay(m_server->GetDisplayName());
        const auto pointer = [&user]() {
            const auto query = System::Desktop::QueryPointer(user.get(), DefaultRootWindow(user.get()));
            return std::pair<int, int>(query.rootX, query.rootY);
        };
        // The pointer starts in the middle of the screen, on the right-hand monitor.
        const int offsetX = m_displayInfo.x;
        ASSERT_EQ(offsetX, 1920);
        StartTool(Pattern(1920, 1080), 0, 0);

        // At the display's top-left corner only Down and Right move; the tool follows with
        // the next move event, not with the key.
        for (const Key key : {Key::W, Key::Up, Key::A, Key::Left})
        {
            KeyEvent(key, true);
        }
        XSync(m_display, False);
        const std::pair<int, int> start = pointer();
        for (const auto& [key, x, y] :
             std::vector<std::tuple<Key, int, int>>{{Key::S, 0, 1}, {Key::Down, 0, 1}, {Key::D, 1, 0}, {Key::Right, 1, 0}})
        {
            KeyEvent(key, true);
            XSync(m_display, False);
            EXPECT_EQ(pointer(), (std::pair<int, int>{offsetX + x, y})) << int(key);
        }
        EXPECT_NE(pointer(), start);

        // A release does not move; at the far corner Down and Right stop.
        Move(1919, 1079);
        KeyEvent(Key::Up, false);
        for (const Key key : {Key::S, Key::Down, Key::D, Key::Right})
        {
            KeyEvent(key, true);
        }
        XSync(m_display, False);
        EXPECT_EQ(pointer(), (std::pair<int, int>{offsetX + 1, 0}));
        for (const auto& [key, x, y] :
             std::vector<std::tuple<Key, int, int>>{{Key::W, 1919, 1078}, {Key::A, 1918, 1079}})
        {
            KeyEvent(key, true);
            XSync(m_display, False);
            EXPECT_EQ(pointer(), (std::pair<int, int>{offsetX + x, y})) << int(key);
        }
    }

    TEST_F(SnippingToolTest, OnAVirtualDisplayPositionsCountFromItsCornerInsideItsParent)
    {
        StartDisplay({"3840x1080x24", {}}, true);
        System::Device::Display::DisplayCache& cache = System::Runtime::Application::GetDisplaySystem();
        const System::Device::Display::DisplayID id = cache.AddVirtualDisplay(Rectangle{2000, 100, 2800, 700});
        ASSERT_NE(id, System::Device::Display::NoDisplayID);
        const System::Device::Display::DisplayInfo virtualDisplay = *cache.GetDisplayInfo(id);
        // Its place is kept relative to the right-hand monitor.
        ASSERT_EQ(virtualDisplay.x, 80);
        ASSERT_EQ(virtualDisplay.y, 100);
        ASSERT_NE(virtualDisplay.parentId, System::Device::Display::NoDisplayID);
        m_displayId = id;
        // The fixture sends display positions shifted by this corner: the root-window one.
        m_displayInfo.x = 2000;
        m_displayInfo.y = 100;
        m_renderer.Resize(Native(), 800, 600);

        StartTool(Pattern(800, 600), 10, 20);
        ASSERT_TRUE(m_tool.IsActive());
        EXPECT_EQ(TextOf(m_ids.coordinates), "10,20");
        Move(300, 200);
        EXPECT_EQ(TextOf(m_ids.coordinates), "300,200");

        Drag(300, 200, 400, 260);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{300, 200, 400, 260}));
        EXPECT_EQ(m_selections[0].snip[0], PatternColour(300, 200));

        // An arrow key warps the pointer to the display's pixel in root-window pixels.
        KeyEvent(Key::Right, true);
        XSync(m_display, False);
        const Tests::DisplayPointer user = Tests::OpenDisplay(m_server->GetDisplayName());
        const auto query = System::Desktop::QueryPointer(user.get(), DefaultRootWindow(user.get()));
        EXPECT_EQ(std::make_pair(query.rootX, query.rootY), std::make_pair(2000 + 401, 100 + 260));
    }

    TEST_F(SnippingToolTest, XTestDragsAndTheSpaceKeyThroughTheWindowsEventsMakeSelections)
    {
        StartDisplay();
        // The window's events handed to the tool as the snipping program hands them.
        m_window->SetEventCallback([this](const System::Desktop::WindowEvent& event) {
            using System::Desktop::WindowEventType;
            ToolContext context = Event(ToolEventType::MouseMove);
            switch (event.type)
            {
            case WindowEventType::Key:
                context.type = ToolEventType::Key;
                context.pressed = event.pressed != 0;
                context.key = event.key;
                break;
            case WindowEventType::PointerMove:
                System::Device::Mouse::Mouse::GetCurrentPosition(context.position);
                break;
            case WindowEventType::Wheel:
                // A notch comes as a press and a release: one step.
                if (event.pressed == 0)
                {
                    return false;
                }
                context.type = ToolEventType::MouseWheel;
                context.wheelDelta = event.wheelDelta;
                break;
            case WindowEventType::Button:
                context.type = ToolEventType::MouseButton;
                context.leftButton = event.button == 1;
                context.pressed = event.pressed != 0;
                break;
            default: return false;
            }
            Send(context);
            return true;
        });
        StartTool(Pattern(1920, 1080), 960, 540);
        const Tests::DisplayPointer user = Tests::OpenDisplay(m_server->GetDisplayName());
        const unsigned space = XKeysymToKeycode(user.get(), XK_space);
        const unsigned plus = XKeysymToKeycode(user.get(), XK_KP_Add);
        // A move event carries the pointer's place when it is handled, so each input is
        // handled before the next is sent.
        const auto handle = [this, &user]() {
            XSync(user.get(), False);
            m_window->Update();
        };
        const auto move = [&](int x, int y) {
            XTestFakeMotionEvent(user.get(), -1, x, y, 0);
            handle();
        };
        const auto button = [&](unsigned number, bool press) {
            XTestFakeButtonEvent(user.get(), number, press, 0);
            handle();
        };
        const auto key = [&](unsigned code, bool press) {
            XTestFakeKeyEvent(user.get(), code, press, 0);
            handle();
        };

        move(400, 300);
        button(1, true);
        move(520, 380);
        button(1, false);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{400, 300, 520, 380}));
        EXPECT_EQ(m_selections[0].snip[0], PatternColour(400, 300));

        // The wheel and the keypad's plus magnify; Space selects from the keyboard.
        button(4, true);
        button(4, false);
        key(plus, true);
        key(plus, false);
        move(1000, 700);
        key(space, true);
        move(1100, 650);
        key(space, false);
        ASSERT_EQ(m_selections.size(), 2u);
        EXPECT_EQ(m_selections[1].rectangle, (Rectangle{1000, 650, 1100, 700}));
        EXPECT_EQ(TextOf(m_ids.magnification), "x16");
    }
}
