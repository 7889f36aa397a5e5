/*
 * Draws QuadRenderer objects into a real frame through RendererDrawTest and reads single pixels
 * back. Each drawing case calls StartRenderer, adds quads, then DrawFrame clears and renders;
 * AddQuad sets a quad's model and colour through the pointer GetQuadData returns.
 */
#include "Graphics/Renderer/QuadRenderer.hpp"

#include "RendererFixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        using Tests::s_blue;
        using Tests::s_clear;
        using Tests::s_green;
        using Tests::s_red;
        using Tests::s_white;

        // The unit square stretched over a rectangle with its bottom-left corner at (x, y).
        glm::mat4 Placement(float x, float y, float width, float height, float depth = 0.0f)
        {
            // Translating after scaling maps the unit square to x..x+width and y..y+height:
            // Placement(20, 30, 100, 50) covers pixels 20 to 119 across and 30 to 79 up, at z =
            // depth.
            return glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, depth)), glm::vec3(width, height, 1.0f));
        }
    }

    class QuadRendererTest : public Tests::RendererDrawTest<QuadRenderer>
    {
    protected:
        QuadId AddQuad(glm::mat4 model, glm::vec4 color)
        {
            const QuadId id = m_renderer.Add();
            m_renderer.GetQuadData(id)->model = model;
            m_renderer.GetQuadData(id)->color = color;
            return id;
        }
    };

    TEST_F(QuadRendererTest, AnEmptyListDrawsNothing)
    {
        StartRenderer();
        DrawFrame();
        EXPECT_EQ(FramePixel(0, 0), s_clear);
        EXPECT_EQ(FramePixel(200, 150), s_clear);
    }

    TEST_F(QuadRendererTest, AnUnchangedQuadCoversTheUnitSquareInWhite)
    {
        StartRenderer();
        m_renderer.Add();
        DrawFrame();
        // With the identity model the unit square spans exactly one pixel, since one unit is one
        // pixel.
        EXPECT_EQ(FramePixel(0, 0), s_white);
        EXPECT_EQ(FramePixel(1, 0), s_clear);
        EXPECT_EQ(FramePixel(0, 1), s_clear);
    }

    TEST_F(QuadRendererTest, PlacesEachQuadByItsModelInItsColourAndSkipsHiddenQuads)
    {
        StartRenderer();
        AddQuad(Placement(20, 30, 100, 50), {1, 0, 0, 1});
        const QuadId hidden = AddQuad(Placement(200, 30, 100, 50), {0, 1, 0, 1});
        m_renderer.GetQuadData(hidden)->visible = false;
        DrawFrame();

        // (119, 79) is the last covered pixel, 20 + 100 - 1 and 30 + 50 - 1; the next three lie
        // just outside, and (250, 50) lies inside the hidden green quad.
        for (const auto& [x, y, expected] : std::vector<std::tuple<int, int, Tests::Rgba>>{
                 {20, 30, s_red}, {119, 79, s_red}, {19, 30, s_clear}, {120, 30, s_clear}, {20, 80, s_clear},
                 {250, 50, s_clear}})
        {
            EXPECT_EQ(FramePixel(x, y), expected) << x << ", " << y;
        }
    }

    TEST_F(QuadRendererTest, BlendsByAlphaAndHidesWhatLiesFurther)
    {
        StartRenderer();
        AddQuad(Placement(0, 0, 100, 100, 1.0f), {0, 0, 1, 1});
        // Half-transparent red, nearer, over blue.
        AddQuad(Placement(50, 0, 100, 100, 2.0f), {1, 0, 0, 0.5f});
        // Opaque green, further than the blue: hidden where they overlap.
        AddQuad(Placement(0, 50, 100, 100, 0.5f), {0, 1, 0, 1});
        DrawFrame();

        const Tests::Rgba blended = FramePixel(75, 25);
        // (75, 25) lies in blue and red but below green: half of 255 red over blue gives about 128
        // red and 127 blue, and the tolerance absorbs rounding.
        EXPECT_NEAR(blended.r, 128, 1);
        EXPECT_EQ(blended.g, 0);
        EXPECT_NEAR(blended.b, 127, 1);
        // Green, drawn after blue at depth 0.5 against 1.0, fails the depth test here; at y 125
        // only green covers the pixel.
        EXPECT_EQ(FramePixel(25, 75), s_blue);
        EXPECT_EQ(FramePixel(25, 125), s_green);
    }

    TEST_F(QuadRendererTest, DestroyEmptiesTheList)
    {
        StartRenderer();
        const QuadId id = m_renderer.Add();
        m_renderer.Destroy(m_context);
        EXPECT_EQ(m_renderer.GetQuadData(id), nullptr);
    }
}
