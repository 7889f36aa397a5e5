/*
 * Tests LineRenderer first as a list of points, without GL, and then as drawn pixels. Add and
 * Update take a line's points and add one neighbour before the first and one after the last. An
 * open line gets the ends extended straight on, and a closed line, whose first and last points are
 * equal, gets the points that continue round its start. The drawing tests add a line and set its
 * colour and thickness through GetLineData, and sometimes its dash, model or visibility. They then
 * draw one frame and read single pixels, counting y up from the bottom.
 */
#include "Graphics/Renderer/LineRenderer.hpp"

#include "RendererFixture.hpp"
#include "Support/FrameworkTest.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        using Points = std::vector<glm::vec4>;
        using Tests::AssertionPattern;
        using Tests::s_blue;
        using Tests::s_clear;
        using Tests::s_green;
        using Tests::s_red;

        // A point is a homogeneous vec4, with w defaulting to 1.
        glm::vec4 Point(float x, float y, float z = 0.0f, float w = 1.0f)
        {
            return {x, y, z, w};
        }

        // Enough points to fill the shader's block with the neighbours the renderer adds.
        Points ZigZag(int count)
        {
            Points points;
            for (int i = 0; i < count; ++i)
            {
                // Point i lies at x = 20 + 5i, on y = 100 for even i and y = 120 for odd i.
                points.push_back(Point(20.0f + 5.0f * i, i % 2 == 0 ? 100.0f : 120.0f));
            }
            return points;
        }
    }

    class LineListTest : public Tests::FrameworkTest
    {
    protected:
        LineRenderer m_renderer;
    };

    TEST_F(LineListTest, AnOpenLineRunsStraightOnPastBothEnds)
    {
        const LineId id = m_renderer.Add({Point(1, 2), Point(4, 6)});
        // Each end is mirrored through its neighbour. Before (1, 2) comes 2·(1, 2) − (4, 6) = (−2,
        // −2), and after (4, 6) comes 2·(4, 6) − (1, 2) = (7, 10).
        EXPECT_EQ(m_renderer.GetLineData(id)->points, (Points{Point(-2, -2), Point(1, 2), Point(4, 6), Point(7, 10)}));

        // All four components, w too.
        ASSERT_TRUE(m_renderer.Update(id, {Point(0, 0, 1, 1), Point(1, 0, 2, 3)}));
        EXPECT_EQ(m_renderer.GetLineData(id)->points,
                  (Points{Point(-1, 0, 0, -1), Point(0, 0, 1, 1), Point(1, 0, 2, 3), Point(2, 0, 3, 5)}));
    }

    TEST_F(LineListTest, AClosedLineContinuesRoundItsStart)
    {
        // A 10 by 6 rectangle with a stroke of 2 is inset by half the thickness, 1, giving corners
        // 1 and 9 across and 1 and 5 up. The first corner is repeated at the end to close it.
        const Points rectangle = LineRenderer::GetRectanglePoints(10, 6, 2);
        EXPECT_EQ(rectangle, (Points{Point(9, 1), Point(1, 1), Point(1, 5), Point(9, 5), Point(9, 1)}));

        const LineId id = m_renderer.Add(Points(rectangle));
        // Because the line is closed, the point before the start is the one before the repeated
        // end, (9, 5), and the point after the end is the second point, (1, 1).
        EXPECT_EQ(m_renderer.GetLineData(id)->points,
                  (Points{Point(9, 5), Point(9, 1), Point(1, 1), Point(1, 5), Point(9, 5), Point(9, 1), Point(1, 1)}));
    }

    TEST_F(LineListTest, EndsThatDifferOnlyInWMakeAnOpenLine)
    {
        // Equality is tested on all four components, so ends that differ in w alone are mirrored
        // as an open line. This gives (−2, 0, 0, 1) in front and 2·(0, 0, 0, 2) − (2, 0) = (−2, 0,
        // 0, 3) behind.
        const LineId id = m_renderer.Add({Point(0, 0, 0, 1), Point(2, 0), Point(0, 0, 0, 2)});
        EXPECT_EQ(m_renderer.GetLineData(id)->points,
                  (Points{Point(-2, 0, 0, 1), Point(0, 0, 0, 1), Point(2, 0), Point(0, 0, 0, 2), Point(-2, 0, 0, 3)}));
    }

    TEST_F(LineListTest, RectanglePointsKeepTheStrokeInsideTheRectangle)
    {
        const System::Math::Rectangle rectangle{-4, 10, 20, 30};
        // The rectangle spans −4 to 20 across and 10 to 30 up. A stroke of 4 insets it by 2, to
        // −2..18 and 12..28.
        EXPECT_EQ(LineRenderer::GetRectanglePoints(rectangle, 4),
                  (Points{Point(18, 12), Point(-2, 12), Point(-2, 28), Point(18, 28), Point(18, 12)}));
        // The overload that takes a width and height uses a rectangle that starts at the origin.
        EXPECT_EQ(LineRenderer::GetRectanglePoints(3, 7, 0),
                  LineRenderer::GetRectanglePoints(System::Math::Rectangle{0, 0, 3, 7}, 0));
    }

    TEST_F(LineListTest, FewerThanTwoPointsIsABrokenInvariant)
    {
        const LineId id = m_renderer.Add({Point(0, 0), Point(1, 1)});
        const std::string pattern = AssertionPattern("lastIndex > 0", "Line object requires at least 2 points.");
        // Update with one point and Add with none both end the process on the same assertion, so a
        // line never holds fewer than two points.
        EXPECT_DEATH(m_renderer.Update(id, {Point(0, 0)}), pattern);
        EXPECT_DEATH(m_renderer.Add({}), pattern);
    }

    class LineRendererTest : public Tests::RendererDrawTest<LineRenderer>
    {
    protected:
        LineId AddLine(Points points, glm::vec4 color, float thickness)
        {
            // Add then writes colour and thickness through the returned data. Dash, model and
            // visibility keep their defaults.
            const LineId id = m_renderer.Add(std::move(points));
            LineData& line = *m_renderer.GetLineData(id);
            line.color = color;
            line.thickness = thickness;
            return id;
        }

        // Colours are floats from 0 to 1, and the frame reads them back as the 8-bit Rgba
        // constants such as s_red.
        static constexpr glm::vec4 s_redColor{1, 0, 0, 1};
        static constexpr glm::vec4 s_greenColor{0, 1, 0, 1};
        static constexpr glm::vec4 s_blueColor{0, 0, 1, 1};
    };

    TEST_F(LineRendererTest, DrawsAnOpenLineAsAStrokeOfItsThicknessWithSquareEnds)
    {
        StartRenderer();
        // A thickness of 6 about y = 100 covers 97 to 103, so pixel rows 97 to 102 are lit. The
        // ends are cut square at x = 50 and x = 350, with nothing drawn past them.
        AddLine({Point(50, 100), Point(350, 100)}, s_redColor, 6);
        DrawFrame();

        for (const auto& [x, y, expected] : std::vector<std::tuple<int, int, Tests::Rgba>>{
                 {200, 100, s_red}, {200, 97, s_red}, {200, 102, s_red}, {200, 103, s_clear}, {200, 96, s_clear},
                 {50, 100, s_red}, {349, 100, s_red}, {49, 100, s_clear}, {350, 100, s_clear}})
        {
            EXPECT_EQ(FramePixel(x, y), expected) << x << ", " << y;
        }
    }

    // A point is a position whatever its fourth value: the line keeps its ends and its direction,
    // under a model that moves it too.
    TEST_F(LineRendererTest, TheFourthValueOfAPointDoesNotMoveIt)
    {
        StartRenderer();
        // The second point's w of 0.4 must not move it. The model lifts the whole stroke by 50, to
        // pixel rows 147 to 152 between x = 50 and x = 349.
        const LineId id = AddLine({Point(50, 100, 0, 1), Point(350, 100, 0, 0.4f)}, s_redColor, 6);
        m_renderer.GetLineData(id)->model = glm::translate(glm::mat4(1.0f), glm::vec3(0, 50, 0));
        DrawFrame();

        for (const auto& [x, y, expected] : std::vector<std::tuple<int, int, Tests::Rgba>>{
                 {50, 147, s_red}, {50, 152, s_red}, {349, 147, s_red}, {349, 152, s_red}, {200, 146, s_clear},
                 {200, 153, s_clear}, {349, 146, s_clear}, {349, 153, s_clear}, {49, 150, s_clear}, {350, 150, s_clear}})
        {
            EXPECT_EQ(FramePixel(x, y), expected) << x << ", " << y;
        }
    }

    // One unit thick along the middle of a row or column of pixels, a line fills that row or
    // column alone, from edge to edge.
    TEST_F(LineRendererTest, AOneUnitLineThroughPixelCentresFillsOneRowOrColumn)
    {
        StartRenderer();
        // A stroke of 1 about y = 100.5 covers 100 to 101, exactly pixel row 100. The vertical
        // stroke at x = 200.5 likewise fills column 200.
        AddLine({Point(0, 100.5f), Point(s_width, 100.5f)}, s_redColor, 1);
        AddLine({Point(200.5f, 0), Point(200.5f, s_height)}, s_greenColor, 1);
        DrawFrame();

        // Where they cross, the first drawn keeps the pixel.
        for (int x = 0; x < s_width; ++x)
        {
            EXPECT_EQ(FramePixel(x, 100), s_red) << x;
            // Rows 99 and 101 are touched only where the green column crosses them.
            EXPECT_EQ(FramePixel(x, 99), x == 200 ? s_green : s_clear) << x;
            EXPECT_EQ(FramePixel(x, 101), x == 200 ? s_green : s_clear) << x;
        }
        for (int y = 0; y < s_height; ++y)
        {
            EXPECT_EQ(FramePixel(200, y), y == 100 ? s_red : s_green) << y;
            EXPECT_EQ(FramePixel(199, y), y == 100 ? s_red : s_clear) << y;
            EXPECT_EQ(FramePixel(201, y), y == 100 ? s_red : s_clear) << y;
        }
    }

    TEST_F(LineRendererTest, DrawsAClosedRectangleOutlineInsideTheRectangle)
    {
        StartRenderer();
        AddLine(LineRenderer::GetRectanglePoints(System::Math::Rectangle{100, 50, 300, 250}, 4), s_greenColor, 4);
        DrawFrame();

        for (const auto& [x, y, expected] : std::vector<std::tuple<int, int, Tests::Rgba>>{
                 // Each of the four sides, their outer and inner edges, and the corners.
                 {100, 150, s_green}, {103, 150, s_green}, {104, 150, s_clear}, {99, 150, s_clear},
                 {299, 150, s_green}, {300, 150, s_clear}, {200, 50, s_green}, {200, 49, s_clear},
                 {200, 249, s_green}, {200, 250, s_clear}, {100, 50, s_green}, {299, 249, s_green},
                 {100, 249, s_green}, {299, 50, s_green}, {200, 150, s_clear}})
        {
            EXPECT_EQ(FramePixel(x, y), expected) << x << ", " << y;
        }
    }

    TEST_F(LineRendererTest, DrawsDashesAndGapsFromTheFirstPoint)
    {
        StartRenderer();
        const LineId id = AddLine({Point(50, 100), Point(350, 100)}, s_blueColor, 4);
        // Dashes start at x = 50 and run 50–60, 65–75 and 80–90, so x = 62 and x = 77 fall in
        // gaps.
        m_renderer.GetLineData(id)->dashLength = 10;
        m_renderer.GetLineData(id)->gapLength = 5;
        DrawFrame();

        for (const auto& [x, expected] : std::vector<std::pair<int, Tests::Rgba>>{
                 {52, s_blue}, {58, s_blue}, {62, s_clear}, {68, s_blue}, {77, s_clear}, {83, s_blue}})
        {
            EXPECT_EQ(FramePixel(x, 100), expected) << x;
        }
    }

    TEST_F(LineRendererTest, PlacesTheLineByItsModelAndSkipsHiddenLines)
    {
        StartRenderer();
        const LineId moved = AddLine({Point(0, 0), Point(100, 0)}, s_redColor, 4);
        const LineId hidden = AddLine({Point(0, 200), Point(100, 200)}, s_greenColor, 4);
        // The moved line is translated from 0..100 on y = 0 to 100..200 on y = 30, and nothing
        // stays at its untranslated place.
        m_renderer.GetLineData(moved)->model = glm::translate(glm::mat4(1.0f), glm::vec3(100, 30, 0));
        m_renderer.GetLineData(hidden)->visible = false;
        DrawFrame();

        EXPECT_EQ(FramePixel(150, 30), s_red);
        EXPECT_EQ(FramePixel(50, 0), s_clear);
        EXPECT_EQ(FramePixel(50, 200), s_clear);
    }

    TEST_F(LineRendererTest, DrawsSixtyTwoPointsAndDiesDrawingSixtyThree)
    {
        StartRenderer();
        // Sixty-two points plus the two neighbours the renderer adds make 64, which still passes
        // the size check at draw time.
        const LineId id = AddLine(ZigZag(62), s_redColor, 2);
        DrawFrame();
        // The last segment runs from (320, 120) down to (325, 100).
        EXPECT_EQ(FramePixel(322, 110), s_red);

        // Update accepts 63 points; the limit is checked only when the frame is drawn, where 65
        // points with neighbours is too many.
        ASSERT_TRUE(m_renderer.Update(id, ZigZag(63)));
        EXPECT_DEATH(DrawFrame(), AssertionPattern("line.points.size() <= s_maxPoints", "Line object can't draw so many points!"));
    }
}
