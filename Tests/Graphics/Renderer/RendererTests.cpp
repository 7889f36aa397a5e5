/*
 * Tests the renderer hub, which owns the line, polygon, texture, text and quad renderers and
 * drives them through one window. Each test starts a window through the fixture and adds objects
 * through the hub's member renderers. It then calls Render on the native window and reads pixels
 * back with Drawn, with y counted up from the bottom-left corner. The checks cover the pixel
 * mapping set by Resize, the shared uniform block the programs read, and the order in which the
 * renderers draw. They also cover Clear, the scale factor, and what the hub does when a context or
 * program cannot be made or it has been destroyed.
 */
#include "Graphics/Renderer/Renderer.hpp"
#include "Multimedia/Bitmap.hpp"
#include "Support/TestBitmap.hpp"

#include "RendererFixture.hpp"

#include <GL/glx.h>
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        using Tests::Rgba;
        using Tests::s_blue;
        using Tests::s_clear;
        using Tests::s_green;
        using Tests::s_red;
        using Tests::s_white;

        // Colours that the polygon and the texture below come out as; the fixture's Rgba constants
        // do not include them.
        constexpr Rgba s_yellow{255, 255, 0, 255};
        constexpr Rgba s_magenta{255, 0, 255, 255};

        // Builds translate times scale, so a point is scaled first and then moved: (1, 1, 0) lands
        // on (x + width, y + height, depth), for example (150, 150, 0) with Placement(50, 50, 100,
        // 100).
        glm::mat4 Placement(float x, float y, float width, float height, float depth = 0.0f)
        {
            return glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, depth)), glm::vec3(width, height, 1.0f));
        }

        // The text a failed step is expected to log after its stream prefix, with the trailing
        // newline so a search matches the message's end.
        std::string ErrorLine(const std::string& text)
        {
            return "Error: " + text + "\n";
        }
    }

    // Helpers shared by the hub tests; both reach into m_renderer's members and query GL state
    // directly.
    class RendererTest : public Tests::RendererHubTest
    {
    protected:
        // Checks that the buffer bound to the block's binding point, and the range bound, hold
        // the block as the driver sizes it in each renderer's program, and that each program
        // reads the block from that point. Returns the largest block size.
        GLint ExpectSharedBufferCoversEveryBlock()
        {
            // Both entry points are looked up through GLX at run time instead of through the GL
            // functions m_renderer loaded.
            const auto getIndexed = reinterpret_cast<PFNGLGETINTEGER64I_VPROC>(
                glXGetProcAddress(reinterpret_cast<const GLubyte*>("glGetInteger64i_v")));
            const auto getBufferParameter = reinterpret_cast<PFNGLGETBUFFERPARAMETERIVPROC>(
                glXGetProcAddress(reinterpret_cast<const GLubyte*>("glGetBufferParameteriv")));
            GLint64 buffer = 0;
            GLint64 range = 0;
            // The buffer name and the size of the range bound at the shared binding point; a zero
            // name fails the check just below.
            getIndexed(GL_UNIFORM_BUFFER_BINDING, Renderer::s_sharedBinding, &buffer);
            getIndexed(GL_UNIFORM_BUFFER_SIZE, Renderer::s_sharedBinding, &range);
            EXPECT_NE(buffer, 0);
            GLint allocated = 0;
            // The allocated size is read through the generic uniform target, which is reset to 0
            // afterwards so no later call finds this buffer bound there.
            m_renderer.glBindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(buffer));
            getBufferParameter(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &allocated);
            m_renderer.glBindBuffer(GL_UNIFORM_BUFFER, 0);

            GLint largest = 0;
            // Each of the five programs is checked, and each block size counts towards the
            // returned maximum.
            for (const GLuint program :
                 {m_renderer.m_lineRenderer.GetProgram(), m_renderer.m_polygonRenderer.GetProgram(),
                  m_renderer.m_textureRenderer.GetProgram(), m_renderer.m_textRenderer.GetProgram(),
                  m_renderer.m_quadRenderer.GetProgram()})
            {
                const GLuint index = m_renderer.glGetUniformBlockIndex(program, "Shared");
                // A program without an active block of that name gets GL_INVALID_INDEX; the
                // failure is recorded and the loop goes on, so the other programs are still
                // checked.
                if (index == GL_INVALID_INDEX)
                {
                    ADD_FAILURE() << "program " << program << " has no Shared block";
                    continue;
                }
                GLint size = 0;
                GLint binding = -1;
                m_renderer.glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
                m_renderer.glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_BINDING, &binding);
                EXPECT_EQ(binding, GLint(Renderer::s_sharedBinding)) << program;
                // The driver's block size includes std140 padding, so both the bound range and the
                // buffer's allocation must reach it, not just the bytes the hub writes.
                EXPECT_GE(range, size) << program;
                EXPECT_GE(allocated, size) << program;
                largest = std::max(largest, size);
            }
            // Catches an error raised by any query or bind above.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return largest;
        }

        // Adds a quad and sets its placement and colour through the pointer looked up by the new
        // id; the id is returned so a test can look the quad up again.
        QuadId AddQuad(glm::mat4 model, glm::vec4 color)
        {
            const QuadId id = m_renderer.m_quadRenderer.Add();
            m_renderer.m_quadRenderer.GetQuadData(id)->model = model;
            m_renderer.m_quadRenderer.GetQuadData(id)->color = color;
            return id;
        }
    };

    TEST_F(RendererTest, ResizeMapsOnePixelPerUnitFromTheBottomLeftCorner)
    {
        StartRenderer();
        EXPECT_EQ(m_renderer.m_viewport, glm::vec2(s_width, s_height));
        EXPECT_EQ(m_renderer.m_view, glm::mat4(1.0f));
        // Two one-unit quads at opposite corners: red at (0, 0) with (1, 1) still clear means one
        // unit is one pixel, and green at the top-right pixel shows y counting up from the bottom.
        AddQuad(Placement(0, 0, 1, 1), {1, 0, 0, 1});
        AddQuad(Placement(s_width - 1, s_height - 1, 1, 1), {0, 1, 0, 1});
        m_renderer.Render(NativeWindow());

        EXPECT_EQ(Drawn(0, 0), s_red);
        EXPECT_EQ(Drawn(1, 1), s_clear);
        EXPECT_EQ(Drawn(s_width - 1, s_height - 1), s_green);
        EXPECT_EQ(Drawn(s_width - 2, s_height - 2), s_clear);
    }

    TEST_F(RendererTest, ShadersReadTheViewportFromTheSharedBlock)
    {
        // The installed shaders and font, with a quad colour made of the viewport's size.
        StartWindowWithResources();
        // Replaces the installed quad fragment shader before Initialize compiles the programs; its
        // colour ignores the quad's own, which is left at zero.
        WriteShader("quad.frag", "#version 140\n"
                                 "layout(std140) uniform Shared { mat4 projection; mat4 view; vec2 viewport; };\n"
                                 "out vec4 fragmentColor;\n"
                                 "void main() { fragmentColor = vec4(viewport.x / 1000.0, viewport.y / 1000.0, 0.0, 1.0); }\n");
        ASSERT_TRUE(m_renderer.Initialize(NativeWindow(), "Overlay"));
        // Resize comes after Initialize; before it, Resize leaves the viewport untouched, as
        // DoesNothingBeforeInitializeOrAfterDestroy shows.
        m_renderer.Resize(NativeWindow(), s_width, s_height);
        AddQuad(Placement(0, 0, s_width, s_height), {});
        m_renderer.Render(NativeWindow());

        // 102 is 0.4 × 255 and 77 rounds 0.3 × 255, so the pixel matches only if the block holds a
        // viewport of about 400 by 300.
        const Rgba pixel = Drawn(10, 10);
        EXPECT_NEAR(pixel.r, 102, 1);
        EXPECT_NEAR(pixel.g, 77, 1);
    }

    // The driver sizes the block, padding included; a bound range smaller than that leaves every
    // draw that reads the block undefined.
    TEST_F(RendererTest, TheSharedBufferCoversTheBlockAsTheDriverSizesIt)
    {
        StartRenderer();
        m_renderer.Render(NativeWindow());
        // The check runs after one rendered frame; the largest block must be at least
        // s_sharedSize, the size the hub itself writes.
        EXPECT_GE(ExpectSharedBufferCoversEveryBlock(), GLint(Renderer::s_sharedSize));
    }

    // A program that declares more of the block than the hub writes gets a buffer that holds it.
    TEST_F(RendererTest, TheSharedBufferGrowsWithTheLargestBlockAProgramDeclares)
    {
        StartWindowWithResources();
        // Under std140 each vec4 of the array takes 16 bytes, so this block is at least
        // s_sharedSize + 8 × 16, that is 128 bytes more than the hub writes.
        WriteShader("quad.vert", "#version 140\n"
                                 "layout(std140) uniform Shared { mat4 projection; mat4 view; vec2 viewport;"
                                 " vec4 more[8]; };\n"
                                 "uniform mat4 model;\n"
                                 "in vec2 corner;\n"
                                 "void main() { gl_Position = projection * view * model *"
                                 " vec4(corner + more[7].xy, 0.0, 1.0); }\n");
        ASSERT_TRUE(m_renderer.Initialize(NativeWindow(), "Overlay"));
        m_renderer.Resize(NativeWindow(), s_width, s_height);
        m_renderer.Render(NativeWindow());
        // The buffer must therefore have been sized from the driver's report, not from
        // s_sharedSize alone.
        EXPECT_GE(ExpectSharedBufferCoversEveryBlock(), GLint(Renderer::s_sharedSize + sizeof(glm::vec4) * 8));
    }

    TEST_F(RendererTest, DrawsPolygonsQuadsTexturesAndLinesInOrderThenTextsOverEverything)
    {
        StartRenderer();
        // At one depth the first drawn keeps the pixel; nearer objects cover further ones.
        const PolygonId polygon =
            m_renderer.m_polygonRenderer.Add({{0, 0, 0}, {200, 0, 0}, {0, 200, 0}}, {});
        // A polygon reaches the GPU through an update.
        m_renderer.m_polygonRenderer.Update(polygon, std::vector<glm::vec4>(3, {1, 1, 0, 1}));
        // Quad over the square from 50 to 150 at depth 0. Points inside both the triangle (x + y <
        // 200) and this quad, like (60, 60), keep the polygon's yellow; (140, 90) is outside the
        // triangle and shows blue.
        AddQuad(Placement(50, 50, 100, 100), {0, 0, 1, 1});
        // Red line along y = 140 at depth 0: yellow where it crosses the triangle at x = 40, blue
        // inside the quad at x = 120, red at x = 170 beyond both.
        const LineId line = m_renderer.m_lineRenderer.Add({{20, 140, 0, 1}, {250, 140, 0, 1}});
        m_renderer.m_lineRenderer.GetLineData(line)->color = {1, 0, 0, 1};
        m_renderer.m_lineRenderer.GetLineData(line)->thickness = 4;
        // Green vertical line at depth 1, nearer than everything at depth 0, so it wins at (130,
        // 60), (130, 140) and (130, 200).
        const LineId nearer = m_renderer.m_lineRenderer.Add({{130, 20, 1, 1}, {130, 250, 1, 1}});
        m_renderer.m_lineRenderer.GetLineData(nearer)->color = {0, 1, 0, 1};
        m_renderer.m_lineRenderer.GetLineData(nearer)->thickness = 4;
        // A magenta texture centred on (300, 200), between a quad and a line at its depth.
        const Multimedia::Bitmap bitmap =
            Tests::MakeBitmap(2, 2, 32, [](std::size_t index) { return index % 4 == 1 ? 0x00 : 0xFF; });
        // Each 4-byte pixel of the bitmap has its second byte 0x00 and the others 0xFF; the test
        // expects these texels to show as s_magenta, reaching (345, 245) but not (355, 200).
        const TextureId texture = m_renderer.m_textureRenderer.AddBitmap(bitmap, m_renderer);
        m_renderer.m_textureRenderer.GetTextureData(texture)->model = Placement(300, 200, 100, 100);
        // Blue quad over x 230 to 270 and y 200 to 240, overlapping the texture: (260, 220) stays
        // blue, so quads draw before textures.
        AddQuad(Placement(230, 200, 40, 40), {0, 0, 1, 1});
        // Red line at y = 180 through the texture: (300, 180) stays magenta, so textures draw
        // before lines, while (230, 180), outside the texture, shows red.
        const LineId crossing = m_renderer.m_lineRenderer.Add({{220, 180, 0, 1}, {380, 180, 0, 1}});
        m_renderer.m_lineRenderer.GetLineData(crossing)->color = {1, 0, 0, 1};
        m_renderer.m_lineRenderer.GetLineData(crossing)->thickness = 4;
        // A text behind a nearer quad still shows: texts come last, over everything.
        AddQuad(Placement(200, 0, 200, 140, 2.0f), {0, 0, 1, 1});
        // The text sits at depth 1, further than the quad at depth 2 covering x 200 to 400 and y 0
        // to 140, yet its glyph must show white.
        const TextId text = m_renderer.m_textRenderer.Add("I", m_renderer);
        m_renderer.m_textRenderer.GetTextData(text)->model = glm::translate(glm::mat4(1.0f), glm::vec3(250, 10, 1));
        m_renderer.m_textRenderer.GetTextData(text)->color = {1, 1, 1, 1};
        // Glyph layers start at character 32, so 'I' is looked up at 'I' - 32; the sample point is
        // the middle of its box horizontally and half its bearing above the baseline at y 10.
        const GlyphData& glyph = m_renderer.m_textRenderer.GetGlyphs().at('I' - 32);
        m_renderer.Render(NativeWindow());

        for (const auto& [x, y, expected] : std::vector<std::tuple<int, int, Rgba>>{
                 {60, 30, s_yellow}, {60, 60, s_yellow}, {140, 90, s_blue}, {40, 140, s_yellow},
                 {170, 140, s_red}, {120, 140, s_blue}, {130, 140, s_green}, {130, 60, s_green},
                 {130, 200, s_green}, {300, 250, s_clear},
                 {250 + glyph.bearingX + int(glyph.width) / 2, 10 + glyph.bearingY / 2, s_white},
                 {240, 120, s_blue}, {300, 200, s_magenta}, {260, 220, s_blue}, {300, 180, s_magenta},
                 {230, 180, s_red}, {345, 245, s_magenta}, {355, 200, s_clear}})
        {
            // Streams the coordinates so a failure names the pixel.
            EXPECT_EQ(Drawn(x, y), expected) << x << ", " << y;
        }
    }

    TEST_F(RendererTest, ClearRemovesTheObjectsOfEveryRenderer)
    {
        StartRenderer();
        const QuadId quad = AddQuad(Placement(0, 0, 100, 100), {1, 0, 0, 1});
        const LineId line = m_renderer.m_lineRenderer.Add({{0, 0, 0, 1}, {100, 100, 0, 1}});
        const PolygonId polygon =
            m_renderer.m_polygonRenderer.Add({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, std::vector<glm::vec4>(3, {1, 0, 0, 1}));
        const TextId text = m_renderer.m_textRenderer.Add("I", m_renderer);
        // A texture entry without a bitmap; Clear must drop it like the others.
        const TextureId texture = m_renderer.m_textureRenderer.Add();
        // After Clear each id looks up nothing, and the rendered frame shows nothing where the red
        // quad was.
        m_renderer.Clear();
        EXPECT_EQ(m_renderer.m_quadRenderer.GetQuadData(quad), nullptr);
        EXPECT_EQ(m_renderer.m_lineRenderer.GetLineData(line), nullptr);
        EXPECT_EQ(m_renderer.m_polygonRenderer.GetPolygonData(polygon), nullptr);
        EXPECT_EQ(m_renderer.m_textRenderer.GetTextData(text), nullptr);
        EXPECT_EQ(m_renderer.m_textureRenderer.GetTextureData(texture), nullptr);

        m_renderer.Render(NativeWindow());
        EXPECT_EQ(Drawn(50, 50), s_clear);
    }

    TEST_F(RendererTest, ScaleFactorGrowsWithTheHeightAbove1080Pixels)
    {
        StartWindowWithResources();
        // The factor is 1 before Initialize and right after it, until a Resize.
        EXPECT_EQ(m_renderer.GetScaleFactor(), 1.0f);
        ASSERT_TRUE(m_renderer.Initialize(NativeWindow(), "Overlay"));
        EXPECT_EQ(m_renderer.GetScaleFactor(), 1.0f);

        // The factor is the height over 1080, held at 1 for these heights up to 1080: 1620 / 1080
        // = 1.5 and 2160 / 1080 = 2.
        for (const auto& [height, scale] :
             std::vector<std::pair<int, float>>{{300, 1.0f}, {1080, 1.0f}, {1620, 1.5f}, {2160, 2.0f}})
        {
            m_renderer.Resize(NativeWindow(), s_width, height);
            EXPECT_EQ(m_renderer.GetScaleFactor(), scale) << height;
        }
    }

    TEST_F(RendererTest, DoesNothingBeforeInitializeOrAfterDestroy)
    {
        StartWindowWithResources();
        // Before Initialize, Resize, Render and Destroy change nothing: the viewport stays zero
        // and no GLX context is current.
        m_renderer.Resize(NativeWindow(), s_width, s_height);
        m_renderer.Render(NativeWindow());
        m_renderer.Destroy(NativeWindow());
        EXPECT_EQ(m_renderer.m_viewport, glm::vec2(0, 0));
        EXPECT_EQ(glXGetCurrentContext(), nullptr);

        ASSERT_TRUE(m_renderer.Initialize(NativeWindow(), "Overlay"));
        m_renderer.Resize(NativeWindow(), s_width, s_height);
        AddQuad(Placement(0, 0, s_width, s_height), {1, 0, 0, 1});
        m_renderer.Render(NativeWindow());
        EXPECT_EQ(Drawn(10, 10), s_red);

        // After Destroy the calls are ignored again: the viewport keeps its last size rather than
        // 100 by 100, and the frame read back still shows the red drawn before Destroy.
        m_renderer.Destroy(NativeWindow());
        EXPECT_EQ(glXGetCurrentContext(), nullptr);
        m_renderer.Resize(NativeWindow(), 100, 100);
        EXPECT_EQ(m_renderer.m_viewport, glm::vec2(s_width, s_height));
        m_renderer.Render(NativeWindow());
        m_renderer.Destroy(NativeWindow());
        EXPECT_EQ(Drawn(10, 10), s_red);
    }

    TEST_F(RendererTest, InitializeReportsAContextThatCannotBeMade)
    {
        // The window starts with -extension GLX among its server arguments, which an X server
        // takes as disabling GLX, so Initialize cannot make a render context.
        StartWindowWithResources({.extraArguments = {"-extension", "GLX"}});

        Tests::CapturedOutput output;
        EXPECT_FALSE(m_renderer.Initialize(NativeWindow(), "Overlay"));
        const std::string lines = output.Take();

        EXPECT_NE(lines.find(ErrorLine("Failed to initialize render context. Debug draw is disabled!")),
                  std::string::npos)
            << lines;
        // Failing at the context, Initialize logs nothing about the renderers.
        EXPECT_EQ(lines.find("renderer"), std::string::npos) << lines;
    }

    TEST_F(RendererTest, InitializeReportsARendererWhoseProgramFails)
    {
        StartWindow();
        // The line vertex shader does not compile, so the line renderer's program cannot be built.
        WriteShader("line.vert", "#version 140\nvoid main() { broken }\n");

        Tests::CapturedOutput output;
        EXPECT_FALSE(m_renderer.Initialize(NativeWindow(), "Overlay"));
        const std::string lines = output.Take();

        EXPECT_NE(lines.find(ErrorLine("Failed to initialize renderer. Debug draw is disabled!")), std::string::npos)
            << lines;
        // The renderer stays uninitialised: nothing is drawn or destroyed.
        m_renderer.Resize(NativeWindow(), s_width, s_height);
        EXPECT_EQ(m_renderer.m_viewport, glm::vec2(0, 0));
    }
}
