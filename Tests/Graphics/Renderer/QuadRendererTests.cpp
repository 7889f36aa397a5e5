#include "Graphics/Renderer/QuadRenderer.hpp"

#include "RendererFixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        // The unit square stretched over a rectangle with its bottom-left corner at (x, y).
        glm::mat4 Placement(float x, float y, float width, float height, float depth = 0.0f)
        {
            return glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, depth)), glm::vec3(width, height, 1.0f));
        }
    }

    TEST(QuadListTest, AddNumbersQuadsFromTheCounterWithTheDefaults)
    {
        QuadRenderer renderer;
        const QuadId first = renderer.Add();
        const QuadId second = renderer.Add();
        EXPECT_NE(first, 0);
        EXPECT_EQ(second, first + 1);
        EXPECT_EQ(QuadRenderer::s_lastQuadId, second);

        const QuadData& quad = *renderer.GetQuadData(first);
        EXPECT_EQ(quad.id, first);
        EXPECT_TRUE(quad.visible);
        EXPECT_EQ(quad.model, glm::mat4(1.0f));
        EXPECT_EQ(quad.color, glm::vec4(1.0f));
    }

    TEST(QuadListTest, RemoveAndClearForgetQuadsAndUnknownIdsChangeNothing)
    {
        QuadRenderer renderer;
        const QuadId first = renderer.Add();
        const QuadId second = renderer.Add();
        EXPECT_FALSE(renderer.Remove(second + 1));
        EXPECT_EQ(renderer.GetQuadData(second + 1), nullptr);
        EXPECT_EQ(renderer.GetQuadData(0), nullptr);

        EXPECT_TRUE(renderer.Remove(first));
        EXPECT_EQ(renderer.GetQuadData(first), nullptr);
        EXPECT_FALSE(renderer.Remove(first));
        EXPECT_NE(renderer.GetQuadData(second), nullptr);

        renderer.Clear();
        EXPECT_EQ(renderer.GetQuadData(second), nullptr);
        EXPECT_EQ(renderer.Add(), second + 1);
    }

    class QuadRendererTest : public Tests::RendererTest
    {
    protected:
        void StartQuads()
        {
            StartRenderer();
            ASSERT_TRUE(m_renderer.Initialize(m_context));
            UseSharedBlock(m_renderer.GetProgram());
        }

        void TearDown() override
        {
            if (m_initialized && !m_destroyed)
            {
                m_renderer.Destroy(m_context);
            }
            RendererTest::TearDown();
        }

        QuadId AddQuad(glm::mat4 model, glm::vec4 color)
        {
            const QuadId id = m_renderer.Add();
            m_renderer.GetQuadData(id)->model = model;
            m_renderer.GetQuadData(id)->color = color;
            return id;
        }

        void Draw()
        {
            ClearFrame();
            m_renderer.Render(m_context);
        }

        QuadRenderer m_renderer;
        bool m_destroyed = false;
    };

    TEST_F(QuadRendererTest, AnEmptyListDrawsNothing)
    {
        StartQuads();
        Draw();
        EXPECT_EQ(FramePixel(0, 0), s_none);
        EXPECT_EQ(FramePixel(200, 150), s_none);
    }

    TEST_F(QuadRendererTest, AnUnchangedQuadCoversTheUnitSquareInWhite)
    {
        StartQuads();
        m_renderer.Add();
        Draw();
        EXPECT_EQ(FramePixel(0, 0), s_white);
        EXPECT_EQ(FramePixel(1, 0), s_none);
        EXPECT_EQ(FramePixel(0, 1), s_none);
    }

    TEST_F(QuadRendererTest, PlacesEachQuadByItsModelInItsColourAndSkipsHiddenQuads)
    {
        StartQuads();
        AddQuad(Placement(20, 30, 100, 50), {1, 0, 0, 1});
        const QuadId hidden = AddQuad(Placement(200, 30, 100, 50), {0, 1, 0, 1});
        m_renderer.GetQuadData(hidden)->visible = false;
        Draw();

        for (const auto& [x, y, expected] : std::vector<std::tuple<int, int, Tests::Pixel>>{
                 {20, 30, s_red}, {119, 79, s_red}, {19, 30, s_none}, {120, 30, s_none}, {20, 80, s_none},
                 {250, 50, s_none}})
        {
            EXPECT_EQ(FramePixel(x, y), expected) << x << ", " << y;
        }
    }

    TEST_F(QuadRendererTest, BlendsByAlphaAndHidesWhatLiesFurther)
    {
        StartQuads();
        AddQuad(Placement(0, 0, 100, 100, 1.0f), {0, 0, 1, 1});
        // Half-transparent red, nearer, over blue.
        AddQuad(Placement(50, 0, 100, 100, 2.0f), {1, 0, 0, 0.5f});
        // Opaque green, further than the blue: hidden where they overlap.
        AddQuad(Placement(0, 50, 100, 100, 0.5f), {0, 1, 0, 1});
        Draw();

        const Tests::Pixel blended = FramePixel(75, 25);
        EXPECT_NEAR(int((blended >> 16) & 0xFF), 128, 1);
        EXPECT_EQ((blended >> 8) & 0xFF, 0u);
        EXPECT_NEAR(int(blended & 0xFF), 127, 1);
        EXPECT_EQ(FramePixel(25, 75), s_blue);
        EXPECT_EQ(FramePixel(25, 125), s_green);
    }

    TEST_F(QuadRendererTest, DrawsInListOrderAndRemoveMovesTheLastQuadIntoTheGap)
    {
        StartQuads();
        // At one depth the first drawn keeps the pixel.
        const QuadId first = AddQuad(Placement(0, 0, 100, 100), {1, 0, 0, 1});
        AddQuad(Placement(0, 0, 100, 100), {0, 1, 0, 1});
        AddQuad(Placement(0, 0, 100, 100), {0, 0, 1, 1});
        Draw();
        EXPECT_EQ(FramePixel(50, 50), s_red);

        ASSERT_TRUE(m_renderer.Remove(first));
        Draw();
        EXPECT_EQ(FramePixel(50, 50), s_blue);
    }

    TEST_F(QuadRendererTest, DestroyEmptiesTheList)
    {
        StartQuads();
        const QuadId id = m_renderer.Add();
        m_renderer.Destroy(m_context);
        m_destroyed = true;
        EXPECT_EQ(m_renderer.GetQuadData(id), nullptr);
    }

    TEST_F(QuadRendererTest, DoesNothingOnAnInvalidContext)
    {
        StartQuads();
        AddQuad(Placement(0, 0, 100, 100), {1, 0, 0, 1});
        ClearFrame();
        m_renderer.Render(OpenGl::GLContext{});
        EXPECT_EQ(FramePixel(50, 50), s_none);
    }
}
