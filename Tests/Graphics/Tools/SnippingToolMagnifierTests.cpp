#include "Graphics/Tools/SnippingToolFixture.hpp"

#include "Support/IndexRanges.hpp"
#include "Support/TestApplication.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

namespace Orvia::Graphics::Tools
{
    namespace
    {
        Tests::TestApplication s_application;

        // Where along a row or column of pixels they are white.
        std::vector<int> WhitePixels(const std::vector<Rgba>& pixels)
        {
            std::vector<int> white;
            for (std::size_t index = 0; index < pixels.size(); ++index)
            {
                if (pixels[index] == Tests::s_white)
                {
                    white.push_back(static_cast<int>(index));
                }
            }
            return white;
        }

        // The white pixels of a run as index ranges: "0-1919" for a whole row of the screen.
        std::string WhiteRanges(const std::vector<Rgba>& pixels)
        {
            return Tests::DescribeIndexRanges(WhitePixels(pixels));
        }

        // An input that asks for another magnification.
        enum class Request
        {
            Add,
            OemPlus,
            WheelUp,
            Subtract,
            OemMinus,
            WheelDown,
        };
    }

    class SnippingToolMagnifierTest : public SnippingToolTest
    {
    protected:
        void Ask(Request request)
        {
            switch (request)
            {
            case Request::Add: Tap(Key::Add); break;
            case Request::OemPlus: Tap(Key::OemPlus); break;
            case Request::WheelUp: Wheel(1.0f); break;
            case Request::Subtract: Tap(Key::Subtract); break;
            case Request::OemMinus: Tap(Key::OemMinus); break;
            case Request::WheelDown: Wheel(-1.0f); break;
            }
        }

        // The magnifier's top-left corner in display pixels, from its texture's placement.
        std::pair<float, float> MagnifierCorner()
        {
            const Renderer::TextureData* texture = MagnifierTexture();
            if (texture == nullptr)
            {
                ADD_FAILURE() << "no magnifier texture";
                return {};
            }
            return {texture->model[3].x - 128.0f, 1080.0f - texture->model[3].y - 128.0f};
        }
    };

    TEST_F(SnippingToolMagnifierTest, ShowsTheRegionAroundThePointerFourTimesLargerBesideIt)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        Move(250, 260);
        // Right of and below the pointer by a gap of 32: the square 282..537 x 292..547.
        const Renderer::TextureData* texture = MagnifierTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->model[0], glm::vec4(256, 0, 0, 0));
        EXPECT_EQ(texture->model[1], glm::vec4(0, 256, 0, 0));
        EXPECT_EQ(texture->model[3], glm::vec4(282 + 128, 1080 - 292 - 128, 0.2f, 1));
        EXPECT_EQ(texture->color, glm::vec4(0.75f, 0.75f, 0.75f, 1));
        EXPECT_EQ(texture->gpuData.width, 64);
        EXPECT_EQ(texture->gpuData.height, 64);

        Render();
        // Capture pixel (218 + i, 228 + j) fills the 4 x 4 square at (282 + 4i, 292 + 4j).
        for (const auto& [i, j] : std::vector<std::pair<int, int>>{{0, 2}, {63, 63}, {10, 40}, {40, 10}, {2, 60}})
        {
            EXPECT_TRUE(Near(Shown(282 + 4 * i + 1, 292 + 4 * j + 2), Scaled(PatternColour(218 + i, 228 + j), 0.75f)))
                << i << ", " << j;
        }

        // The guides through the pointer and the cross over the magnifier, in white.
        for (const Renderer::LineId id : {m_ids.horizontalGuide, m_ids.verticalGuide, m_ids.horizontalCross,
                                          m_ids.verticalCross})
        {
            ASSERT_NE(Line(id), nullptr);
            EXPECT_EQ(Line(id)->color, glm::vec4(1.0f)) << id;
        }
        EXPECT_EQ(Line(m_ids.horizontalGuide)->model[3], glm::vec4(0, 1080 - 260, 0.4f, 1));
        EXPECT_EQ(Line(m_ids.verticalGuide)->model[3], glm::vec4(250, 0, 0.4f, 1));
        EXPECT_EQ(Line(m_ids.horizontalCross)->model[3], glm::vec4(282, 1080 - 292, 0.3f, 1));
        EXPECT_EQ(Line(m_ids.verticalCross)->model[3], glm::vec4(282, 1080 - 292, 0.3f, 1));

        // The pointer's coordinates at the top-left corner, the factor right-aligned at the
        // top-right corner, both 24 pixels high.
        EXPECT_EQ(TextOf(m_ids.coordinates), "250,260");
        EXPECT_EQ(TextOf(m_ids.magnification), "x4");
        const Renderer::TextData* coordinates = Text(m_ids.coordinates);
        const Renderer::TextData* magnification = Text(m_ids.magnification);
        ASSERT_NE(coordinates, nullptr);
        ASSERT_NE(magnification, nullptr);
        EXPECT_EQ(coordinates->model[0][0], 0.25f);
        EXPECT_EQ(coordinates->model[2], glm::vec4(0.0f));
        EXPECT_EQ(coordinates->model[3], glm::vec4(282, 1080 - 292, 1, 1));
        EXPECT_EQ(coordinates->color, glm::vec4(1.0f));
        EXPECT_EQ(magnification->model[3], glm::vec4(282 + 256 - magnification->width * 0.25f, 1080 - 292, 1, 1));
    }

    // The horizontal guide fills the pointer's row, the vertical one the column right of the
    // pointer, each one pixel wide and from edge to edge of the display; the rows and columns
    // beside them show white only where the other guide crosses. Nothing else on the dimmed
    // pattern is white near them: the magnifier and its texts stand a gap away.
    TEST_F(SnippingToolMagnifierTest, TheGuidesFillThePointersRowAndTheNextColumnEdgeToEdge)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 100}, {960, 540}, {1500, 300}, {1900, 1070}})
        {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            Move(x, y);
            Render();
            const std::string column = std::to_string(x + 1);
            const std::string row = std::to_string(y);
            EXPECT_EQ(WhiteRanges(ShownArea(0, y, 1920, 1)), "0-1919");
            EXPECT_EQ(WhiteRanges(ShownArea(0, y - 1, 1920, 1)), column);
            EXPECT_EQ(WhiteRanges(ShownArea(0, y + 1, 1920, 1)), column);
            EXPECT_EQ(WhiteRanges(ShownArea(x + 1, 0, 1, 1080)), "0-1079");
            EXPECT_EQ(WhiteRanges(ShownArea(x, 0, 1, 1080)), row);
            EXPECT_EQ(WhiteRanges(ShownArea(x + 2, 0, 1, 1080)), row);
        }
    }

    TEST_F(SnippingToolMagnifierTest, StandsBesideThePointerAndFlipsAtTheRightAndBottomEdges)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        for (const auto& [x, y, left, top] : std::vector<std::tuple<int, int, float, float>>{
                 {250, 260, 282, 292},
                 {1632, 260, 1664, 292},
                 {1633, 260, 1345, 292},
                 {250, 760, 282, 792},
                 {250, 761, 282, 473},
                 {1800, 900, 1512, 612},
                 {1919, 1079, 1631, 791},
                 {0, 0, 32, 32}})
        {
            Move(x, y);
            EXPECT_EQ(MagnifierCorner(), (std::pair<float, float>{left, top})) << x << ", " << y;
            ASSERT_NE(Line(m_ids.horizontalCross), nullptr);
            EXPECT_EQ(Line(m_ids.horizontalCross)->model[3], glm::vec4(left, 1080 - top, 0.3f, 1)) << x << ", " << y;
            EXPECT_EQ(Text(m_ids.coordinates)->model[3], glm::vec4(left, 1080 - top, 1, 1)) << x << ", " << y;
        }
    }

    TEST_F(SnippingToolMagnifierTest, AtTheCapturesTopLeftPixelThreeQuartersOfTheRegionAreEmpty)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 0, 0);
        // The magnifier covers 32..287 in both directions; the capture fills its bottom-right quarter.
        Render();
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{40, 60}, {150, 150}, {200, 60}, {60, 200}})
        {
            EXPECT_EQ(Shown(x, y), Tests::s_black) << x << ", " << y;
        }
        EXPECT_TRUE(Near(Shown(165, 165), Scaled(PatternColour(1, 1), 0.75f)));
        EXPECT_TRUE(Near(Shown(285, 285), Scaled(PatternColour(31, 31), 0.75f)));
    }

    TEST_F(SnippingToolMagnifierTest, TheFactorDoublesAndHalvesBetweenTwoAndTheMagnifierWidth)
    {
        StartDisplay();
        StartTool(Pattern(1920, 1080), 500, 500);
        for (const auto& [request, factor] : std::vector<std::pair<Request, int>>{
                 {Request::Add, 8}, {Request::OemPlus, 16}, {Request::WheelUp, 32}, {Request::Add, 64},
                 {Request::Add, 128}, {Request::Add, 256}, {Request::WheelUp, 256}, {Request::Subtract, 128},
                 {Request::OemMinus, 64}, {Request::WheelDown, 32}, {Request::Subtract, 16}, {Request::Subtract, 8},
                 {Request::Subtract, 4}, {Request::Subtract, 2}, {Request::WheelDown, 2}, {Request::Add, 4}})
        {
            Ask(request);
            EXPECT_EQ(TextOf(m_ids.magnification), "x" + std::to_string(factor));
            ASSERT_NE(MagnifierTexture(), nullptr);
            EXPECT_EQ(MagnifierTexture()->gpuData.width, 256 / factor) << factor;
            EXPECT_EQ(MagnifierTexture()->model[3], glm::vec4(532 + 128, 1080 - 532 - 128, 0.2f, 1)) << factor;
        }
        // One texture at a time: the previous factor's is gone.
        EXPECT_EQ(Texture(m_ids.magnifier), nullptr);

        // Releases, other keys and a sideways wheel change nothing.
        KeyEvent(Key::Add, false);
        Tap(Key::D);
        Wheel(0.0f);
        EXPECT_EQ(TextOf(m_ids.magnification), "x4");
    }

    TEST_F(SnippingToolMagnifierTest, ACaptureShownAtHalfSizeIsMagnifiedAtMostHalfTheMagnifierWidth)
    {
        StartDisplay();
        StartTool(Pattern(2000, 1200), 960, 540);
        ASSERT_NE(MagnifierTexture(), nullptr);
        // 64 capture pixels at factor 4, shrunk as the capture is shown.
        EXPECT_EQ(MagnifierTexture()->gpuData.width, 32);
        for (int i = 0; i < 7; ++i)
        {
            Ask(Request::Add);
        }
        EXPECT_EQ(TextOf(m_ids.magnification), "x128");
        EXPECT_EQ(MagnifierTexture()->gpuData.width, 1);
    }

    TEST_F(SnippingToolMagnifierTest, AFactorCappedBelowTwoIsNotTaken)
    {
        StartDisplay();
        // A 64-pixel display gets a 32-pixel magnifier; a capture 32 times as large is shown at
        // 1/32, which caps the factor at 1.
        m_renderer.Resize(Native(), 64, 64);
        StartTool(Pattern(2048, 2048), 32, 32);
        ASSERT_TRUE(m_tool.IsActive());
        Ask(Request::Add);
        EXPECT_EQ(TextOf(m_ids.magnification), "x4");
        Ask(Request::Subtract);
        EXPECT_EQ(TextOf(m_ids.magnification), "x2");
        Ask(Request::Add);
        EXPECT_EQ(TextOf(m_ids.magnification), "x2");
        EXPECT_TRUE(m_tool.IsActive());
    }
}
