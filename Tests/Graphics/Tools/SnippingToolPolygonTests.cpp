/*
 * Tests the snipping tool's polygon mode through the shared fixture: each test starts a display
 * and a tool on a patterned capture, switches it to polygon mode, places vertices with release
 * events, and checks the selections that the snip callback records. A selection carries the
 * bounding rectangle in capture pixels and the vertices relative to that rectangle's top-left
 * corner, with the first vertex repeated at the end. The tests cover closing, undoing a vertex,
 * the outline line, the vertex cap, the display scale, and stopping when the callback answers
 * false or is missing.
 */
#include "Graphics/Tools/SnippingToolFixture.hpp"

#include "Support/TestApplication.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace Orvia::Graphics::Tools
{
    namespace
    {
        // Created at namespace scope, so it exists before any test runs and outlives them all.
        Tests::TestApplication s_application;

        using Points = std::vector<Coordinate2>;
    }

    // The tool in polygon mode on a capture the size of the display, so that display and
    // capture pixels agree unless a test shows the capture at another scale.
    class SnippingToolPolygonTest : public SnippingToolTest
    {
    protected:
        // The order matters: the display comes first, then the tool with the pointer at (0, 0),
        // then polygon mode. Without crop the snip stays empty.
        void StartPolygon(Multimedia::Bitmap bitmap, bool crop = true)
        {
            StartDisplay();
            StartTool(std::move(bitmap), 0, 0, crop);
            m_tool.ActivatePolygonMode(m_renderer);
            // The rectangle's outline is replaced by the polygon's.
            EXPECT_EQ(Line(m_ids.outline), nullptr);
            // Read straight after activation, while the polygon outline is still the last line the
            // renderer made.
            m_outline = Renderer::LineRenderer::s_lastLineId;
        }

        // Places the points in order. Any release in the list can close a polygon, so one list may
        // finish one polygon and start the next.
        void PlaceAll(const Points& points)
        {
            for (const Coordinate2& point : points)
            {
                Place(point.x, point.y);
            }
        }

        // Stays 0 until StartPolygon runs; Line(m_outline) gives null once the tool removes the
        // outline.
        Renderer::LineId m_outline = 0;
    };

    TEST_F(SnippingToolPolygonTest, AReleaseWithinSixteenPixelsOfTheFirstVertexClosesThePolygon)
    {
        StartPolygon(Pattern(1920, 1080));
        PlaceAll({{100, 100}, {300, 100}, {300, 300}});
        // Squared distance 257 places a fourth vertex; 256 closes.
        Place(116, 101);
        EXPECT_TRUE(m_selections.empty());
        // (116, 100) lies 16 from (100, 100), a squared distance of 256, so this release closes.
        // The previous release was at 16² + 1² = 257.
        Place(116, 100);
        ASSERT_EQ(m_selections.size(), 1u);
        const Selection selection = m_selections[0];
        EXPECT_EQ(selection.rectangle, (Rectangle{100, 100, 300, 300}));
        ASSERT_TRUE(selection.points.has_value());
        // Offsets from (100, 100). The closing release adds the first vertex again, not its own
        // position.
        EXPECT_EQ(*selection.points, (Points{{0, 0}, {200, 0}, {200, 200}, {16, 1}, {0, 0}}));
        ASSERT_EQ(selection.snipWidth, 200);
        ASSERT_EQ(selection.snipHeight, 200);
        EXPECT_EQ(selection.snip[0], PatternColour(100, 100));
        EXPECT_EQ(selection.snip.back(), PatternColour(299, 299));

        // The tool is ready for the next polygon.
        EXPECT_TRUE(m_tool.IsActive());
        // (505, 505) is at squared distance 50 from (500, 500), so it closes a three-vertex
        // polygon.
        PlaceAll({{500, 500}, {600, 520}, {550, 700}, {505, 505}});
        ASSERT_EQ(m_selections.size(), 2u);
        EXPECT_EQ(m_selections[1].rectangle, (Rectangle{500, 500, 600, 700}));
        EXPECT_EQ(*m_selections[1].points, (Points{{0, 0}, {100, 20}, {50, 200}, {0, 0}}));
        // Both selections come from one start, so they share its capture time.
        EXPECT_EQ(m_selections[1].creationTime, selection.creationTime);
    }

    TEST_F(SnippingToolPolygonTest, ANearReleaseWithFewerThanThreeVerticesPlacesAVertex)
    {
        StartPolygon(Pattern(1920, 1080));
        // The second (100, 100) is at distance 0 but only one vertex exists, so it is placed. The
        // last (100, 100) closes, because three vertices now exist.
        PlaceAll({{100, 100}, {100, 100}, {300, 300}, {100, 100}});
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(*m_selections[0].points, (Points{{0, 0}, {0, 0}, {200, 200}, {0, 0}}));
    }

    TEST_F(SnippingToolPolygonTest, AFlatPolygonTakesTheClosingReleaseAsAVertex)
    {
        StartPolygon(Pattern(1920, 1080));
        // All of these lie on y = 100, so the near release at (100, 100) becomes a vertex. (100,
        // 200) gives the polygon height, and (101, 101), at squared distance 2, closes it.
        PlaceAll({{100, 100}, {200, 100}, {300, 100}, {100, 100}});
        EXPECT_TRUE(m_selections.empty());
        PlaceAll({{100, 200}, {101, 101}});
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{100, 100, 300, 200}));
        EXPECT_EQ(*m_selections[0].points, (Points{{0, 0}, {100, 0}, {200, 0}, {0, 0}, {0, 100}, {0, 0}}));
    }

    // As a rectangle's corner, a vertex on the capture's last column or row takes it into the
    // bounding rectangle; a polygon flat along the last column stays flat.
    TEST_F(SnippingToolPolygonTest, AVertexOnTheLastColumnOrRowTakesItIn)
    {
        StartPolygon(Pattern(1920, 1080));
        // Every vertex lies on column 1919, so (1919, 1001) cannot close the polygon; the tool is
        // then stopped and restarted without a new display.
        PlaceAll({{1919, 1000}, {1919, 1079}, {1919, 1040}, {1919, 1001}});
        EXPECT_TRUE(m_selections.empty());
        m_tool.Stop(m_renderer);

        StartTool(Pattern(1920, 1080), 0, 0);
        m_tool.ActivatePolygonMode(m_renderer);
        // (1801, 1001) closes. Column 1919 and row 1079 widen the rectangle to 1920 × 1080, but
        // the vertex offsets stay 119 and 79.
        PlaceAll({{1800, 1000}, {1919, 1000}, {1919, 1079}, {1801, 1001}});
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{1800, 1000, 1920, 1080}));
        EXPECT_EQ(*m_selections[0].points, (Points{{0, 0}, {119, 0}, {119, 79}, {0, 0}}));
        ASSERT_EQ(m_selections[0].snipWidth, 120);
        ASSERT_EQ(m_selections[0].snipHeight, 80);
        EXPECT_EQ(m_selections[0].snip.back(), PatternColour(1919, 1079));
    }

    TEST_F(SnippingToolPolygonTest, VerticesArePlacedOnReleaseOfTheLeftButtonOrSpace)
    {
        StartPolygon(Pattern(1920, 1080));
        // Per pass, only the Space release places a vertex; the button press and the Space press
        // place nothing.
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 100}, {300, 100}, {300, 300}, {100, 100}})
        {
            Move(x, y);
            // Presses place nothing.
            Button(true);
            KeyEvent(Key::Space, true);
            KeyEvent(Key::Space, false);
        }
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(*m_selections[0].points, (Points{{0, 0}, {200, 0}, {200, 200}, {0, 0}}));
    }

    TEST_F(SnippingToolPolygonTest, ARightButtonReleaseTakesBackTheLastVertex)
    {
        StartPolygon(Pattern(1920, 1080));
        PlaceAll({{100, 100}, {300, 100}, {900, 900}});
        // A right-button release removes (900, 900), so (300, 300) becomes the third vertex.
        Button(false, false);
        PlaceAll({{300, 300}, {100, 100}});
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(*m_selections[0].points, (Points{{0, 0}, {200, 0}, {200, 200}, {0, 0}}));

        // Taking back the only vertex drops the polygon: the next release starts a new one.
        Place(50, 50);
        // The previous polygon has closed, so (50, 50) is the only vertex, and this release leaves
        // none.
        Button(false, false);
        PlaceAll({{500, 500}, {700, 500}, {700, 700}, {500, 500}});
        ASSERT_EQ(m_selections.size(), 2u);
        EXPECT_EQ(m_selections[1].rectangle, (Rectangle{500, 500, 700, 700}));
    }

    TEST_F(SnippingToolPolygonTest, TheOutlineJoinsTheVerticesAndThePointer)
    {
        StartPolygon(Pattern(1920, 1080));
        PlaceAll({{100, 100}, {300, 100}});
        Move(300, 300);
        // Display y runs upwards: 1080 − 100 = 980 and 1080 − 300 = 780, with the pointer as the
        // last vertex.
        const Renderer::LineData* outline = Line(m_outline);
        ASSERT_NE(outline, nullptr);
        // The line renderer adds a neighbour point at either end.
        ASSERT_EQ(outline->points.size(), 5u);
        EXPECT_EQ(outline->points[1], glm::vec4(100, 980, 0, 1));
        EXPECT_EQ(outline->points[2], glm::vec4(300, 980, 0, 1));
        EXPECT_EQ(outline->points[3], glm::vec4(300, 780, 0, 1));
        EXPECT_EQ(outline->model[3], glm::vec4(0, 0, 0.2f, 1));
        EXPECT_EQ(outline->color, glm::vec4(141 / 255.0f, 65 / 255.0f, 184 / 255.0f, 1.0f));
        EXPECT_EQ(outline->thickness, 1.0f);

        // After a selection the outline collapses to a point.
        PlaceAll({{300, 300}, {100, 100}});
        ASSERT_EQ(m_selections.size(), 1u);
        // The first three columns are zero, which scales every point onto the origin.
        EXPECT_EQ(Line(m_outline)->model, glm::mat4(glm::vec4(0.0f), glm::vec4(0.0f), glm::vec4(0.0f),
                                                    glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)));
    }

    TEST_F(SnippingToolPolygonTest, AtMost61VerticesArePlacedAndThePolygonStillCloses)
    {
        StartPolygon(Pattern(1920, 1080));
        // A zigzag with x = 100 + 20i and y alternating between 100 and 300. Only the first 61
        // releases place vertices.
        for (int i = 0; i < 70; ++i)
        {
            Place(100 + 20 * i, 100 + 200 * (i % 2));
        }
        // Every vertex and the pointer, with the two neighbour points: the line renderer's 64.
        Move(50, 120);
        ASSERT_NE(Line(m_outline), nullptr);
        EXPECT_EQ(Line(m_outline)->points.size(), 64u);
        // Closing adds the first vertex to the 61, giving 62 points. Vertex 60 is at (1300, 100),
        // so it is both the offset (1200, 0) and the rectangle's right edge.
        Place(100, 100);
        ASSERT_EQ(m_selections.size(), 1u);
        ASSERT_EQ(m_selections[0].points->size(), 62u);
        EXPECT_EQ(m_selections[0].points->at(60), (Coordinate2{1200, 0}));
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{100, 100, 1300, 300}));
    }

    TEST_F(SnippingToolPolygonTest, AtHalfScaleTheVerticesAreInCapturePixelsOfTheRectangle)
    {
        // Shown at 1000 x 600 from (460, 240).
        StartPolygon(Pattern(2000, 1200));
        // Each display pixel is two capture pixels. (560, 340) maps to ((560 − 460) × 2, (340 −
        // 240) × 2) = (200, 200), and (610, 440) maps to (300, 400).
        PlaceAll({{560, 340}, {660, 340}, {610, 440}, {561, 341}});
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{200, 200, 400, 400}));
        EXPECT_EQ(*m_selections[0].points, (Points{{0, 0}, {200, 0}, {100, 200}, {0, 0}}));
        EXPECT_EQ(m_selections[0].snipWidth, 200);
    }

    TEST_F(SnippingToolPolygonTest, StopsWhenTheCallbackAnswersFalseAndRemovesTheOutline)
    {
        // Without crop the snip is empty. The false answer must also remove the outline and the
        // magnifier.
        StartPolygon(Pattern(1920, 1080), false);
        m_answer = false;
        PlaceAll({{100, 100}, {300, 100}, {300, 300}, {100, 100}});
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].snipSize, 0u);
        EXPECT_FALSE(m_tool.IsActive());
        EXPECT_EQ(Line(m_outline), nullptr);
        EXPECT_EQ(MagnifierTexture(), nullptr);
    }

    TEST_F(SnippingToolPolygonTest, WithoutACallbackTheClosingReleaseStopsAndARestartSelectsRectangles)
    {
        StartPolygon(Pattern(1920, 1080));
        // Saved so that it can be restored before the restart below.
        const SnippingTool::SnipCallback callback = m_tool.m_snipCallback;
        m_tool.m_snipCallback = nullptr;
        PlaceAll({{100, 100}, {300, 100}, {300, 300}, {100, 100}});
        EXPECT_FALSE(m_tool.IsActive());
        EXPECT_EQ(Line(m_outline), nullptr);
        EXPECT_EQ(MagnifierTexture(), nullptr);

        // A new start leaves the polygon mode for rectangles.
        m_tool.m_snipCallback = callback;
        // No ActivatePolygonMode call follows, so a drag gives a rectangle with no points.
        StartTool(Pattern(1920, 1080), 0, 0);
        ASSERT_TRUE(m_tool.IsActive());
        Drag(100, 100, 300, 200);
        ASSERT_EQ(m_selections.size(), 1u);
        EXPECT_EQ(m_selections[0].rectangle, (Rectangle{100, 100, 300, 200}));
        EXPECT_FALSE(m_selections[0].points.has_value());
    }
}
