/*
 * Tests PolygonRenderer first as a list, without GL, and then as drawn pixels on a GL window. Add
 * and Update keep one colour per position: colours are cut to the position count, missing ones
 * repeat the first colour, and no colours give white. GL objects are made or refreshed only inside
 * Render, and only for ids that Update has queued. Add alone queues nothing. Remove, Clear and an
 * update to no positions put a polygon's vertex array and buffers aside until the next Render
 * deletes them, and Destroy deletes them at once. The fixture loads three GL query functions
 * itself, and the last test changes the list from another thread while the GL thread keeps
 * rendering.
 */
#include "Graphics/Renderer/PolygonRenderer.hpp"

#include "RendererFixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        using Tests::Rgba;
        using Tests::s_clear;

        // Float colours come back from the frame as 8-bit values, so 1 reads as 255.
        const glm::vec4 s_red{1, 0, 0, 1};
        const glm::vec4 s_green{0, 1, 0, 1};
        const glm::vec4 s_blue{0, 0, 1, 1};
        const glm::vec4 s_white{1, 1, 1, 1};

        // A counter-clockwise right triangle with its right angle at (x, y).
        std::vector<glm::vec3> Triangle(float x, float y, float side)
        {
            // The triangle covers the pixels below its hypotenuse, from (x + side, y) to (x, y +
            // side).
            return {{x, y, 0}, {x + side, y, 0}, {x, y + side, 0}};
        }

        // Two counter-clockwise triangles covering x .. x + w, y .. y + h.
        std::vector<glm::vec3> Rectangle(float x, float y, float w, float h)
        {
            // Both triangles share the diagonal from (x, y) to (x + w, y + h).
            return {{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}};
        }
    }

    TEST(PolygonRendererListTest, ColoursAreMatchedToThePositions)
    {
        struct Case
        {
            const char* name;
            std::size_t positionCount;
            std::vector<glm::vec4> colors;
            std::vector<glm::vec4> expected;
        };
        // Colour matching by example: 3 positions with {blue, green} give {blue, green, blue},
        // because the missing third takes the first colour. Eight colours for six positions drop
        // the last two.
        const Case cases[] = {
            {"one colour for six positions", 6, {s_red}, std::vector<glm::vec4>(6, s_red)},
            {"eight colours for six positions", 6, {s_red, s_green, s_blue, s_red, s_green, s_blue, s_white, s_white},
             {s_red, s_green, s_blue, s_red, s_green, s_blue}},
            {"no colours", 6, {}, std::vector<glm::vec4>(6, s_white)},
            {"missing colours copy the first", 3, {s_blue, s_green}, {s_blue, s_green, s_blue}},
            {"one colour each", 3, {s_red, s_green, s_blue}, {s_red, s_green, s_blue}},
            {"no positions", 0, {s_red, s_green}, {}},
        };
        // One renderer serves every case; each Add takes a fresh id from the counter.
        PolygonRenderer renderer;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const PolygonId id =
                renderer.Add(std::vector<glm::vec3>(c.positionCount, glm::vec3(1, 2, 3)), std::vector(c.colors));
            const PolygonData* polygon = renderer.GetPolygonData(id);
            ASSERT_NE(polygon, nullptr);
            EXPECT_EQ(polygon->positions.size(), c.positionCount);
            EXPECT_EQ(polygon->colors, c.expected);
        }
    }

    TEST(PolygonRendererListTest, UpdatesReplaceOneListAndMatchTheColoursAgain)
    {
        PolygonRenderer renderer;
        const PolygonId id = renderer.Add(Triangle(0, 0, 1), {s_red, s_green, s_blue});

        // Updating the positions matches the colours again. Three colours for six positions become
        // {r, g, b, r, r, r}.
        ASSERT_TRUE(renderer.Update(id, Rectangle(0, 0, 2, 2)));
        const PolygonData* polygon = renderer.GetPolygonData(id);
        EXPECT_EQ(polygon->positions, Rectangle(0, 0, 2, 2));
        EXPECT_EQ(polygon->colors, (std::vector<glm::vec4>{s_red, s_green, s_blue, s_red, s_red, s_red}));

        // Going back to three positions cuts the colours to three, so the first-colour copies
        // added before are lost.
        ASSERT_TRUE(renderer.Update(id, Triangle(5, 5, 1)));
        EXPECT_EQ(polygon->colors, (std::vector<glm::vec4>{s_red, s_green, s_blue}));

        // A colour update leaves the positions alone and spreads one colour over all three.
        ASSERT_TRUE(renderer.Update(id, std::vector<glm::vec4>{s_blue}));
        EXPECT_EQ(polygon->positions, Triangle(5, 5, 1));
        EXPECT_EQ(polygon->colors, std::vector<glm::vec4>(3, s_blue));

        // An empty colour list makes every position white.
        ASSERT_TRUE(renderer.Update(id, std::vector<glm::vec4>{}));
        EXPECT_EQ(polygon->colors, std::vector<glm::vec4>(3, s_white));
    }

    TEST(PolygonRendererListTest, NewPolygonsTakeTheNextIdAndTheDefaults)
    {
        PolygonRenderer renderer;
        // The counter is static, so a second renderer, even a temporary one, takes the id after
        // the first renderer's id.
        const PolygonId before = PolygonRenderer::s_lastPolygonId;
        const PolygonId first = renderer.Add(Triangle(0, 0, 1), {});
        const PolygonId second = PolygonRenderer().Add(Triangle(0, 0, 1), {});
        EXPECT_EQ(first, PolygonId(before + 1));
        EXPECT_EQ(second, PolygonId(before + 2)) << "one counter for every renderer";

        const PolygonData* polygon = renderer.GetPolygonData(first);
        ASSERT_NE(polygon, nullptr);
        EXPECT_EQ(polygon->id, first);
        EXPECT_TRUE(polygon->visible);
        EXPECT_EQ(polygon->model, glm::mat4(1.0f));
        // Every GL name and the vertex count stay zero until a Render uploads the polygon.
        EXPECT_EQ(polygon->buffers.vertexArray, 0u);
        EXPECT_EQ(polygon->buffers.positionBuffer, 0u);
        EXPECT_EQ(polygon->buffers.colorBuffer, 0u);
        EXPECT_EQ(polygon->buffers.vertexCount, 0u);
    }

    TEST(PolygonRendererListTest, UnknownIdsChangeNothing)
    {
        PolygonRenderer renderer;
        const PolygonId id = renderer.Add(Triangle(0, 0, 1), {s_red});
        // Zero and the id after the only one added are both unknown here. Each call must fail and
        // leave the known polygon as it was.
        for (const PolygonId unknown : {PolygonId(0), PolygonId(id + 1)})
        {
            SCOPED_TRACE(unknown);
            EXPECT_FALSE(renderer.Update(unknown, Triangle(0, 0, 2)));
            EXPECT_FALSE(renderer.Update(unknown, std::vector<glm::vec4>{s_blue}));
            EXPECT_FALSE(renderer.Remove(unknown));
            EXPECT_EQ(renderer.GetPolygonData(unknown), nullptr);
        }
        EXPECT_EQ(renderer.GetPolygonData(id)->positions, Triangle(0, 0, 1));
        EXPECT_EQ(renderer.GetPolygonData(id)->colors, std::vector<glm::vec4>(3, s_red));
    }

    TEST(PolygonRendererListTest, RemoveTakesOnePolygonAndClearTakesAll)
    {
        PolygonRenderer renderer;
        const PolygonId a = renderer.Add(Triangle(0, 0, 1), {s_red});
        const PolygonId b = renderer.Add(Triangle(0, 0, 2), {s_green});
        const PolygonId c = renderer.Add(Triangle(0, 0, 3), {s_blue});

        EXPECT_TRUE(renderer.Remove(a));
        EXPECT_EQ(renderer.GetPolygonData(a), nullptr);
        // A second Remove of the same id finds nothing and returns false.
        EXPECT_FALSE(renderer.Remove(a));
        ASSERT_NE(renderer.GetPolygonData(b), nullptr);
        ASSERT_NE(renderer.GetPolygonData(c), nullptr);
        EXPECT_EQ(renderer.GetPolygonData(b)->colors.front(), s_green);
        EXPECT_EQ(renderer.GetPolygonData(c)->colors.front(), s_blue);

        renderer.Clear();
        EXPECT_EQ(renderer.GetPolygonData(b), nullptr);
        EXPECT_EQ(renderer.GetPolygonData(c), nullptr);
        // Clear removes the ids themselves, so later updates to them fail.
        EXPECT_FALSE(renderer.Update(b, Triangle(0, 0, 1)));
    }

    TEST(PolygonRendererListTest, RenderAndDestroyOnAnInvalidContextMakeNoGlCalls)
    {
        // Every entry point of a context that was never initialised is null.
        const OpenGl::GLContext context;
        PolygonRenderer renderer;
        const PolygonId id = renderer.Add(Triangle(0, 0, 1), {s_red});
        renderer.Update(id, std::vector<glm::vec4>{s_green});
        renderer.Remove(renderer.Add(Triangle(0, 0, 1), {}));
        // Render must not touch the null entry points, or the test would crash; the polygon stays
        // listed.
        renderer.Render(context);
        EXPECT_NE(renderer.GetPolygonData(id), nullptr);
        renderer.Destroy(context);
        // Destroy also empties the list.
        EXPECT_EQ(renderer.GetPolygonData(id), nullptr);
    }

    class PolygonRendererTest : public Tests::RendererDrawTest<PolygonRenderer>
    {
    protected:
        // A polygon in one colour, queued so that the next Render uploads it.
        PolygonId AddQueued(std::vector<glm::vec3>&& positions, const glm::vec4& color)
        {
            // Add alone does not queue the id for upload, so the same colour is set again through
            // Update to queue it.
            const PolygonId id = m_renderer.Add(std::move(positions), {color});
            m_renderer.Update(id, std::vector<glm::vec4>{color});
            return id;
        }

        // These go through the pointers the fixture loads, not through m_context, which does not
        // load these entry points.
        bool IsBuffer(GLuint name) { return s_isBuffer(name) == GL_TRUE; }
        bool IsVertexArray(GLuint name) { return s_isVertexArray(name) == GL_TRUE; }

        // The query needs the buffer bound to GL_ARRAY_BUFFER. Unbinding afterwards leaves no
        // binding behind for the renderer. The result starts at −1, so an unset value stands out.
        GLint BufferSize(GLuint name)
        {
            GLint size = -1;
            m_context.glBindBuffer(GL_ARRAY_BUFFER, name);
            s_getBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
            m_context.glBindBuffer(GL_ARRAY_BUFFER, 0);
            return size;
        }

        // False once any of the three objects is gone; true while all are there.
        bool HasObjects(const PolygonData::Buffers& buffers)
        {
            return IsVertexArray(buffers.vertexArray) && IsBuffer(buffers.positionBuffer) &&
                   IsBuffer(buffers.colorBuffer);
        }
        bool HasAnyObject(const PolygonData::Buffers& buffers)
        {
            return IsVertexArray(buffers.vertexArray) || IsBuffer(buffers.positionBuffer) ||
                   IsBuffer(buffers.colorBuffer);
        }

        inline static PFNGLISBUFFERPROC s_isBuffer = nullptr;
        inline static PFNGLISVERTEXARRAYPROC s_isVertexArray = nullptr;
        inline static PFNGLGETBUFFERPARAMETERIVPROC s_getBufferParameteriv = nullptr;

        // The pointers are static and are loaded again before each test, for the helpers to use.
        void SetUp() override
        {
            s_isBuffer = Load<PFNGLISBUFFERPROC>("glIsBuffer");
            s_isVertexArray = Load<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
            s_getBufferParameteriv = Load<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
        }
    };

    TEST_F(PolygonRendererTest, InitializeFailsWhenItsProgramCannotBeBuilt)
    {
        StartContext();
        // The vertex shader uses an undeclared name, so compiling it fails. Initialize must return
        // false, log the failure and leave the program at zero.
        WriteShader("polygon.vert", "#version 140\nvoid main() { gl_Position = undeclared; }\n");
        WriteShader("polygon.frag", "#version 140\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        // Output is captured only around Initialize, so the log holds just its messages.
        Tests::CapturedOutput output;
        const bool initialized = m_renderer.Initialize(m_context);
        const std::string logged = output.Take();
        EXPECT_FALSE(initialized);
        EXPECT_NE(logged.find("OpenGL: Failed to compile shader type 35633"), std::string::npos) << logged;
        EXPECT_EQ(m_renderer.GetProgram(), 0u);
    }

    TEST_F(PolygonRendererTest, AnAddedPolygonIsDrawnFromTheRenderAfterItsFirstUpdate)
    {
        StartRenderer();
        const PolygonId id = m_renderer.Add(Rectangle(100, 50, 200, 100), {s_red});

        // Add alone queues nothing, so this frame uploads nothing.
        DrawFrame();
        EXPECT_EQ(FramePixel(200, 100), s_clear) << "not queued yet";
        EXPECT_EQ(m_renderer.GetPolygonData(id)->buffers.vertexCount, 0u);

        ASSERT_TRUE(m_renderer.Update(id, std::vector<glm::vec4>{s_green}));
        // Update only queues the id; the vertex count is set when Render uploads.
        EXPECT_EQ(m_renderer.GetPolygonData(id)->buffers.vertexCount, 0u) << "uploads wait for Render";
        DrawFrame();
        EXPECT_EQ(m_renderer.GetPolygonData(id)->buffers.vertexCount, 6u);
        EXPECT_EQ(FramePixel(200, 100), (Rgba{0, 255, 0, 255}));
        // The rectangle spans 100..300 across and 50..150 up. Pixels just inside the corners are
        // lit, and those just outside stay clear.
        EXPECT_EQ(FramePixel(101, 51), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(FramePixel(298, 148), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(FramePixel(99, 100), s_clear);
        EXPECT_EQ(FramePixel(200, 151), s_clear);

        // Drawn again every frame without another upload.
        DrawFrame();
        EXPECT_EQ(FramePixel(200, 100), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(PolygonRendererTest, EachVertexCarriesItsOwnColour)
    {
        StartRenderer();
        const PolygonId id = m_renderer.Add(Triangle(0, 0, 300), {s_red, s_green, s_blue});
        // Passing the same positions again queues the id, so the next Render uploads it.
        m_renderer.Update(id, Triangle(0, 0, 300));
        DrawFrame();

        // Colours are blended across the triangle, so a pixel near each corner is almost wholly
        // that corner's colour. The point (200, 200) lies past x + y = 300.
        const Rgba nearRed = FramePixel(2, 2);
        const Rgba nearGreen = FramePixel(295, 2);
        const Rgba nearBlue = FramePixel(2, 295);
        EXPECT_GT(nearRed.r, 240);
        EXPECT_LT(nearRed.g + nearRed.b, 15);
        EXPECT_GT(nearGreen.g, 240);
        EXPECT_LT(nearGreen.r + nearGreen.b, 15);
        EXPECT_GT(nearBlue.b, 240);
        EXPECT_LT(nearBlue.r + nearBlue.g, 15);
        EXPECT_EQ(FramePixel(200, 200), s_clear) << "beyond the hypotenuse";
    }

    TEST_F(PolygonRendererTest, AnUnchangedCountIsOverwrittenInPlaceAndANewCountReallocates)
    {
        StartRenderer();
        const PolygonId id = AddQueued(Triangle(10, 10, 100), s_red);
        DrawFrame();
        const PolygonData::Buffers first = m_renderer.GetPolygonData(id)->buffers;
        ASSERT_TRUE(HasObjects(first));
        // Three positions of 3 floats make 36 bytes, and three colours of 4 floats make 48.
        EXPECT_EQ(BufferSize(first.positionBuffer), 36);
        EXPECT_EQ(BufferSize(first.colorBuffer), 48);

        // Two updates before one Render: the id is queued twice, the objects made once.
        m_renderer.Update(id, Triangle(200, 10, 100));
        m_renderer.Update(id, std::vector<glm::vec4>{s_blue});
        DrawFrame();
        const PolygonData::Buffers moved = m_renderer.GetPolygonData(id)->buffers;
        // The vertex count stays 3, so the same vertex array and buffers are reused and refilled.
        EXPECT_EQ(moved.vertexArray, first.vertexArray);
        EXPECT_EQ(moved.positionBuffer, first.positionBuffer);
        EXPECT_EQ(moved.colorBuffer, first.colorBuffer);
        EXPECT_EQ(FramePixel(20, 20), s_clear);
        // The triangle now starts at x = 200, and the colour update has made it blue.
        EXPECT_EQ(FramePixel(210, 20), (Rgba{0, 0, 255, 255}));

        m_renderer.Update(id, Rectangle(0, 0, 50, 50));
        DrawFrame();
        const PolygonData::Buffers grown = m_renderer.GetPolygonData(id)->buffers;
        EXPECT_EQ(grown.vertexArray, first.vertexArray);
        EXPECT_EQ(grown.vertexCount, 6u);
        // Six positions need 72 and 96 bytes, so the storage is allocated again while the vertex
        // array stays the same.
        EXPECT_EQ(BufferSize(grown.positionBuffer), 72);
        EXPECT_EQ(BufferSize(grown.colorBuffer), 96);
        // The three blue colours are extended with the first colour to six, so the whole rectangle
        // is blue.
        EXPECT_EQ(FramePixel(45, 45), (Rgba{0, 0, 255, 255})) << "the second triangle of the rectangle";
        EXPECT_EQ(FramePixel(210, 20), s_clear);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(PolygonRendererTest, ModelAndVisibilityAreReadAtEveryRender)
    {
        StartRenderer();
        const PolygonId id = AddQueued(Triangle(0, 0, 40), s_red);
        PolygonData* polygon = m_renderer.GetPolygonData(id);

        // The model moves the triangle from 0..40 to 300..340 across and 200..240 up without any
        // upload.
        polygon->model = glm::translate(glm::mat4(1.0f), glm::vec3(300, 200, 0));
        DrawFrame();
        EXPECT_EQ(FramePixel(5, 5), s_clear);
        EXPECT_EQ(FramePixel(305, 205), (Rgba{255, 0, 0, 255}));

        // Hiding takes effect at the next frame, again without an upload.
        polygon->visible = false;
        DrawFrame();
        EXPECT_EQ(FramePixel(305, 205), s_clear);
    }

    TEST_F(PolygonRendererTest, PolygonsAreDrawnInListOrderAndByDepth)
    {
        StartRenderer();
        // The rectangles overlap on 50..100 at equal depth, so the red one, drawn first, keeps
        // those pixels.
        AddQueued(Rectangle(0, 0, 100, 100), s_red);
        const PolygonId high = AddQueued(Rectangle(50, 50, 100, 100), s_green);
        DrawFrame();
        EXPECT_EQ(FramePixel(75, 75), (Rgba{255, 0, 0, 255})) << "equal depth: the first drawn stays";

        m_renderer.GetPolygonData(high)->model = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 1));
        DrawFrame();
        EXPECT_EQ(FramePixel(75, 75), (Rgba{0, 255, 0, 255})) << "a larger z lies nearer";
    }

    TEST_F(PolygonRendererTest, ObjectsOfRemovedPolygonsAreDeletedAtTheNextRender)
    {
        StartRenderer();
        AddQueued(Triangle(0, 0, 50), s_green);
        const PolygonId removed = AddQueued(Triangle(200, 0, 50), s_red);
        // This polygon has no GL objects, since it was never queued, so removing it has nothing to
        // delete.
        const PolygonId neverUploaded = m_renderer.Add(Triangle(0, 200, 50), {s_blue});
        DrawFrame();
        const PolygonData::Buffers buffers = m_renderer.GetPolygonData(removed)->buffers;
        ASSERT_TRUE(HasObjects(buffers));

        // Its id stays queued; Render skips it.
        m_renderer.Update(removed, Triangle(200, 0, 60));
        ASSERT_TRUE(m_renderer.Remove(removed));
        ASSERT_TRUE(m_renderer.Remove(neverUploaded));
        EXPECT_EQ(m_renderer.GetPolygonData(removed), nullptr);
        EXPECT_TRUE(HasObjects(buffers)) << "deletion waits for the GL thread";

        DrawFrame();
        // All three objects of the removed polygon are gone after this Render, while the other
        // polygon is still drawn.
        EXPECT_FALSE(HasAnyObject(buffers));
        EXPECT_EQ(FramePixel(210, 10), s_clear);
        EXPECT_EQ(FramePixel(10, 10), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(PolygonRendererTest, ClearDeletesEveryPolygonsObjectsAtTheNextRender)
    {
        StartRenderer();
        std::vector<PolygonData::Buffers> uploaded;
        std::vector<PolygonId> ids;
        for (int i = 0; i < 3; ++i)
        {
            // The triangles start at x = 0, 100 and 200, so each gets objects of its own.
            ids.push_back(AddQueued(Triangle(float(i) * 100, 0, 50), s_red));
        }
        DrawFrame();
        for (const PolygonId id : ids)
        {
            uploaded.push_back(m_renderer.GetPolygonData(id)->buffers);
        }

        // Clear empties the list at once, and the objects of all three polygons are deleted in the
        // next frame.
        m_renderer.Clear();
        DrawFrame();
        for (const PolygonData::Buffers& buffers : uploaded)
        {
            EXPECT_FALSE(HasAnyObject(buffers));
        }
        EXPECT_EQ(FramePixel(10, 10), s_clear);
    }

    TEST_F(PolygonRendererTest, DestroyDeletesTheObjectsOfListedAndRemovedPolygons)
    {
        StartRenderer();
        const PolygonId listed = AddQueued(Triangle(0, 0, 50), s_red);
        const PolygonId removed = AddQueued(Triangle(100, 0, 50), s_red);
        DrawFrame();
        const PolygonData::Buffers listedBuffers = m_renderer.GetPolygonData(listed)->buffers;
        const PolygonData::Buffers removedBuffers = m_renderer.GetPolygonData(removed)->buffers;
        // This polygon waits for deletion, and Destroy must delete it together with the listed
        // one, with no Render in between.
        m_renderer.Remove(removed);

        m_renderer.Destroy(m_context);
        EXPECT_FALSE(HasAnyObject(listedBuffers));
        EXPECT_FALSE(HasAnyObject(removedBuffers));
        EXPECT_EQ(m_renderer.GetPolygonData(listed), nullptr);
        // The frame after Destroy draws nothing and raises no GL error.
        DrawFrame();
        EXPECT_EQ(FramePixel(10, 10), s_clear);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(PolygonRendererTest, OnlyWholeTrianglesAreDrawn)
    {
        StartRenderer();
        // Seven positions: one triangle, and a second one short of a corner.
        std::vector<glm::vec3> positions = Triangle(0, 0, 50);
        for (const glm::vec3& corner : Triangle(200, 0, 50))
        {
            positions.push_back(corner);
        }
        positions.pop_back();
        // Positions 3 to 5 still form a whole triangle that covers (210, 10). The seventh is a
        // lone vertex: it is counted in vertexCount but drawn as no triangle.
        positions.push_back({300, 300, 0});
        positions.push_back({310, 300, 0});
        // Add gets seven zero positions, and Update queues the real ones. The single red colour is
        // extended over all seven.
        const PolygonId id = m_renderer.Add(std::vector<glm::vec3>(7), {s_red});
        m_renderer.Update(id, std::move(positions));
        DrawFrame();
        EXPECT_EQ(m_renderer.GetPolygonData(id)->buffers.vertexCount, 7u);
        EXPECT_EQ(FramePixel(10, 10), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(FramePixel(210, 10), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(PolygonRendererTest, APolygonUpdatedToNoPositionsLetsGoOfItsObjectsAndDrawsNothing)
    {
        StartRenderer();
        const PolygonId id = AddQueued(Triangle(0, 0, 50), s_red);
        DrawFrame();
        const PolygonData::Buffers uploaded = m_renderer.GetPolygonData(id)->buffers;

        // No positions: the next Render deletes the objects and sets the count to zero.
        m_renderer.Update(id, std::vector<glm::vec3>{});
        DrawFrame();
        EXPECT_FALSE(HasAnyObject(uploaded));
        EXPECT_EQ(m_renderer.GetPolygonData(id)->buffers.vertexCount, 0u);
        EXPECT_EQ(FramePixel(10, 10), s_clear);

        // Queued again while empty: still nothing to make.
        m_renderer.Update(id, std::vector<glm::vec4>{s_blue});
        DrawFrame();
        // An empty polygon that is queued again gets no vertex array.
        EXPECT_EQ(m_renderer.GetPolygonData(id)->buffers.vertexArray, 0u);

        // The colours were cut to the empty list, so the new corners are white.
        m_renderer.Update(id, Triangle(0, 0, 50));
        DrawFrame();
        EXPECT_TRUE(HasObjects(m_renderer.GetPolygonData(id)->buffers));
        EXPECT_EQ(FramePixel(10, 10), (Rgba{255, 255, 255, 255}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(PolygonRendererTest, OtherThreadsMayAddUpdateAndRemoveWhileTheGlThreadRenders)
    {
        StartRenderer();
        // Two hundred small triangles, side 10, laid out 20 to a row at a spacing of 20.
        constexpr int s_count = 200;
        // Only the worker writes kept, and the main thread reads it after join, so kept needs no
        // lock; done is atomic because both threads read or write it while both run.
        std::atomic<bool> done{false};
        std::vector<PolygonId> kept;
        std::thread worker([&] {
            for (int i = 0; i < s_count; ++i)
            {
                const PolygonId id = m_renderer.Add(Triangle(float(i % 20) * 20, float(i / 20) * 20, 10), {s_red});
                m_renderer.Update(id, std::vector<glm::vec4>{s_green});
                if (i % 2 == 0)
                {
                    // Even ids are removed straight after being queued, perhaps while a Render is
                    // running on the main thread.
                    m_renderer.Remove(id);
                }
                else
                {
                    kept.push_back(id);
                }
            }
            done = true;
        });
        // Every GL call stays on this thread; the worker only changes the list.
        while (!done)
        {
            DrawFrame();
        }
        worker.join();
        // One more frame after join uploads anything queued after the last frame of the loop.
        DrawFrame();
        for (const PolygonId id : kept)
        {
            ASSERT_NE(m_renderer.GetPolygonData(id), nullptr);
            // Every kept polygon has been uploaded as one triangle.
            EXPECT_EQ(m_renderer.GetPolygonData(id)->buffers.vertexCount, 3u);
        }
        // Polygon 1 sits at (20, 0) and was recoloured green, while polygon 0 at the origin was
        // removed.
        EXPECT_EQ(FramePixel(21, 1), (Rgba{0, 255, 0, 255})) << "polygon 1, kept";
        EXPECT_EQ(FramePixel(1, 1), s_clear) << "polygon 0, removed";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}
