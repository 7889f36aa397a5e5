/*
 * Tests TextRenderer on a live GL context from the RendererDrawTest fixture. Draw clears the
 * frame, renders the texts and reads the whole window back into m_frame; At and Covered then
 * inspect it with y counted up from the bottom. The tests compare the 128 × 128 × 95 glyph texture
 * with a FontFace opened on the same font at 96 pixels. They also check where and how glyphs land
 * on screen, instance batching, the id-based add, update, remove and clear cycle, split indices,
 * Destroy, and failures on an invalid interface or a missing font. One test copies the context and
 * swaps its instanced draw for a recorder that reaches file-scope statics, since a plain function
 * pointer carries no state.
 */
#include "Graphics/Renderer/TextRenderer.hpp"

#include "Graphics/Renderer/FontFace.hpp"
#include "Graphics/Renderer/TextLayout.hpp"

#include "RendererFixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        // The instance counts of the draw calls made through a recording context.
        std::vector<GLsizei> s_instanceCounts;
        // Set from the real context just before a recording draw; RecordDrawArraysInstanced
        // forwards to it so the frame is still drawn.
        PFNGLDRAWARRAYSINSTANCEDPROC s_realDrawArraysInstanced = nullptr;

        // Matches the GL signature so it can sit in a GLContext's glDrawArraysInstanced slot;
        // counts accumulate until the test clears them.
        void RecordDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instanceCount)
        {
            s_instanceCounts.push_back(instanceCount);
            s_realDrawArraysInstanced(mode, first, count, instanceCount);
        }

        using Tests::Rgba;
        using Tests::s_clear;
        using Tests::s_red;

        class TextRendererTest : public Tests::RendererDrawTest<TextRenderer>
        {
        protected:
            // Draws the texts into a cleared frame and reads it back, rows bottom up.
            void Draw() { Draw(m_context); }
            // clearDepth is the value the depth buffer is cleared to; 0.0 lets a test fill it at
            // the nearest depth.
            void Draw(const OpenGl::GLContext& context, double clearDepth = 1.0)
            {
                ClearFrame(clearDepth);
                m_renderer.Render(context);
                // The frame is sized and filled before the read so glReadPixels has room for every
                // pixel; GL_RGBA with unsigned bytes fills four-byte Rgba values row by row from
                // the bottom.
                m_frame.assign(std::size_t{s_size.width} * s_size.height, s_clear);
                glReadPixels(0, 0, s_width, s_height, GL_RGBA, GL_UNSIGNED_BYTE, m_frame.data());
            }

            // The drawn pixel at (x, y), y up from the window's bottom.
            Rgba At(int x, int y) const { return m_frame.at(std::size_t(y) * s_size.width + std::size_t(x)); }

            // How many pixels of a rectangle were drawn on.
            int Covered(int left, int bottom, int right, int top) const
            {
                // Counts over the half-open rectangle [left, right) × [bottom, top); a pixel
                // counts when its alpha is non-zero.
                int covered = 0;
                for (int y = bottom; y < top; ++y)
                {
                    for (int x = left; x < right; ++x)
                    {
                        covered += At(x, y).a != 0 ? 1 : 0;
                    }
                }
                return covered;
            }

            const GlyphData& Glyph(char character) const
            {
                // Glyphs start at character 32; at() throws for a character outside the table
                // rather than reading past it.
                return m_renderer.GetGlyphs().at(static_cast<std::size_t>(character - 32));
            }

            // Adds a red text at (x, y) of the window, one font pixel per window pixel.
            TextId AddAt(const char* text, float x, float y)
            {
                // Translation only, at z 1, so one font pixel maps to one window pixel; the text
                // is drawn red.
                const TextId id = m_renderer.Add(text, m_context);
                TextData* data = m_renderer.GetTextData(id);
                data->model = glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 1.0f));
                data->color = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f);
                return id;
            }

            std::vector<Rgba> m_frame;
        };

        TEST_F(TextRendererTest, InitializeRendersEveryGlyphIntoItsLayer)
        {
            StartRenderer();
            // A separate FontFace on the same font at 96 pixels supplies the expected bitmaps and
            // metrics.
            FontFace face;
            ASSERT_TRUE(face.InitializeLibrary());
            ASSERT_TRUE(face.Open(TexturePath("Mulish-Regular.ttf").c_str(), 96));

            // 95 layers of 128 × 128 single bytes, prefilled non-zero so that any byte the read
            // leaves unwritten fails the zero checks below.
            std::vector<unsigned char> layers(128u * 128u * 95u, 0x5A);
            glBindTexture(GL_TEXTURE_2D_ARRAY, m_renderer.GetTexture());
            // Single-byte rows are packed without padding, so layer i starts at byte i × 128 ×
            // 128.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RED, GL_UNSIGNED_BYTE, layers.data());
            GLint width = 0, height = 0, depth = 0, format = 0, minFilter = 0, wrapS = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_HEIGHT, &height);
            glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &depth);
            glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
            glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, &minFilter);
            glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, &wrapS);
            glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
            EXPECT_EQ(width, 128);
            EXPECT_EQ(height, 128);
            EXPECT_EQ(depth, 95);
            EXPECT_EQ(format, GL_R8);
            EXPECT_EQ(minFilter, GL_LINEAR);
            EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);

            ASSERT_EQ(m_renderer.GetGlyphs().size(), 95u);
            for (std::uint32_t i = 0; i < 95; ++i)
            {
                const char character = static_cast<char>(32 + i);
                SCOPED_TRACE(character);
                GlyphBitmap bitmap;
                // The same character must load in the test's face; its metrics are what the
                // renderer's GlyphData must hold.
                ASSERT_TRUE(face.LoadGlyph(character, bitmap));
                const GlyphData& glyph = m_renderer.GetGlyphs()[i];
                EXPECT_EQ(glyph.layer, i);
                EXPECT_EQ(glyph.width, bitmap.width);
                EXPECT_EQ(glyph.height, bitmap.rows);
                EXPECT_EQ(glyph.bearingX, bitmap.left);
                EXPECT_EQ(glyph.bearingY, bitmap.top);
                EXPECT_EQ(glyph.advance, bitmap.advance);
                // The bitmap at the layer's top-left corner, rows top down; nothing elsewhere.
                const unsigned char* layer = layers.data() + std::size_t{i} * 128 * 128;
                bool same = true;
                for (std::uint32_t y = 0; y < 128; ++y)
                {
                    for (std::uint32_t x = 0; x < 128; ++x)
                    {
                        // Source rows are pitch bytes apart, layer rows 128; every texel outside
                        // the bitmap's width and rows must be zero.
                        const bool inside = x < bitmap.width && y < bitmap.rows;
                        const unsigned char expected = inside ? bitmap.buffer[y * bitmap.pitch + x] : 0;
                        same = same && layer[y * 128 + x] == expected;
                    }
                }
                // same accumulates across the layer, so a mismatch fails once per layer instead of
                // once per texel.
                EXPECT_TRUE(same);
            }
        }

        TEST_F(TextRendererTest, DrawsGlyphsUprightAboveTheBaselineWhereTheModelPlacesThem)
        {
            StartRenderer();
            AddAt("T", 100.0f, 100.0f);
            Draw();
            const GlyphData& t = Glyph('T');
            // The glyph's box runs from the pen at x 100 plus the bearing to that plus the width,
            // and from the baseline at y 100 up to 100 plus bearingY.
            const int left = 100 + t.bearingX;
            const int right = left + static_cast<int>(t.width);
            const int top = 100 + t.bearingY;
            // The bar runs along the top, the stem stands in the middle down to the baseline.
            EXPECT_EQ(At((left + right) / 2, top - 3), s_red);
            EXPECT_EQ(At(left + 2, top - 3), s_red);
            // At y 102, just above the baseline, only the stem is red; left + 2 there stays clear.
            EXPECT_EQ(At((left + right) / 2, 102), s_red);
            EXPECT_EQ(At(left + 2, 102), s_clear);
            // Nothing outside the glyph's box.
            const int all = Covered(0, 0, s_size.width, s_size.height);
            // Every drawn pixel lies inside the box, and more than 100 must be drawn so an empty
            // frame cannot pass.
            EXPECT_EQ(Covered(left, 100, right, top), all);
            EXPECT_GT(all, 100);
        }

        TEST_F(TextRendererTest, ScaledTextsShrinkAndLaterLinesGoDown)
        {
            StartRenderer();
            const TextId id = AddAt("l\nl", 50.0f, 200.0f);
            TextData* data = m_renderer.GetTextData(id);
            // At 48 pixels the scale is 0.5, half the 96 pixels at which the glyphs match the test
            // face.
            const float scale = m_renderer.GetFontScale(48);
            EXPECT_FLOAT_EQ(scale, 0.5f);
            // Scaling after the translation shrinks the text about its own origin, so the first
            // baseline stays at (50, 200).
            data->model = glm::scale(data->model, glm::vec3(scale, scale, 1.0f));
            Draw();
            const GlyphData& l = Glyph('l');
            // The middle of the 'l' box, halved: x = 50 + (bearingX + width / 2) × 0.5; its top is
            // bearingY / 2 above each baseline.
            const int x = 50 + static_cast<int>((static_cast<float>(l.bearingX) + static_cast<float>(l.width) / 2) * 0.5f);
            const int height = l.bearingY / 2;
            // The first l stands on y 200, the second 62 pixels (124 font pixels) lower.
            EXPECT_EQ(At(x, 201), s_red);
            EXPECT_EQ(At(x, 200 + height - 2), s_red);
            EXPECT_EQ(At(x, 200 + height + 2), s_clear);
            // The second baseline is 200 - 124 × 0.5 = 138, so y 139 lies just above it.
            EXPECT_EQ(At(x, 139), s_red);
            EXPECT_EQ(At(x, 138 + height - 2), s_red);
            EXPECT_EQ(At(x, 138 + height + 2), s_clear);
        }

        TEST_F(TextRendererTest, DrawsVisibleTextsInTheirColourOverEverythingDrawnBefore)
        {
            StartRenderer();
            // With visible false nothing may be drawn left of x 150.
            const TextId hidden = AddAt("I", 20.0f, 20.0f);
            m_renderer.GetTextData(hidden)->visible = false;
            const TextId green = AddAt("I", 200.0f, 20.0f);
            m_renderer.GetTextData(green)->color = glm::vec4(0.0f, 1.0f, 0.0f, 1.0f);
            const TextId faint = AddAt("I", 300.0f, 20.0f);
            m_renderer.GetTextData(faint)->color = glm::vec4(1.0f, 1.0f, 1.0f, 0.5f);
            // A depth buffer all at the nearest depth, as if something covered the whole frame.
            Draw(m_context, 0.0);
            const GlyphData& i = Glyph('I');
            const int offset = i.bearingX + static_cast<int>(i.width) / 2;
            EXPECT_EQ(Covered(0, 0, 150, s_size.height), 0);
            // The green text appears although every depth is 0.0, so texts are drawn without the
            // depth test.
            EXPECT_EQ(At(200 + offset, 40), (Rgba{0, 255, 0, 255}));
            const Rgba blended = At(300 + offset, 40);
            // White at half alpha gives about 255 × 0.5 = 128 in red and green alike, so the
            // colour's alpha blends with what lies beneath.
            EXPECT_NEAR(blended.r, 128, 2);
            EXPECT_EQ(blended.r, blended.g);
            // The depth test is back on for the next frame's other renderers.
            EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        }

        TEST_F(TextRendererTest, DrawsInstancesInBatchesOfSixtyFour)
        {
            StartRenderer();
            // 65 dots, about 3 pixels apart at a tenth of the size.
            const TextId dots = AddAt(std::string(65, '.').c_str(), 2.0f, 100.0f);
            // 65 glyphs in one text, drawn as one instanced call of 64 and one of the single rest.
            TextData* data = m_renderer.GetTextData(dots);
            data->model = glm::scale(data->model, glm::vec3(0.1f, 0.1f, 1.0f));
            // An empty text and a spaces-only text have no instances; the expected counts show
            // they make no draw call.
            AddAt("", 0.0f, 0.0f);
            AddAt("  ", 0.0f, 0.0f);

            // A copy of the context with only glDrawArraysInstanced swapped; Render uses the
            // context it is given, so m_context stays untouched.
            OpenGl::GLContext recording = m_context;
            s_realDrawArraysInstanced = m_context.glDrawArraysInstanced;
            recording.glDrawArraysInstanced = &RecordDrawArraysInstanced;
            s_instanceCounts.clear();
            Draw(recording);
            EXPECT_EQ(s_instanceCounts, (std::vector<GLsizei>{64, 1}));
            // The last dot is drawn too.
            const float last = 2.0f + 0.1f * static_cast<float>(64 * (Glyph('.').advance / 64) + Glyph('.').bearingX);
            // The last dot's left edge: 64 whole-pixel advances plus its bearing, scaled by 0.1,
            // after the start at x 2.
            const int lastLeft = static_cast<int>(last);
            EXPECT_GT(Covered(lastLeft - 1, 95, lastLeft + 4, 105), 0);
            // Nothing is drawn right of the last dot, so no instance beyond the 65th appears.
            EXPECT_EQ(Covered(lastLeft + 4, 0, s_size.width, s_size.height), 0);
        }

        TEST_F(TextRendererTest, TextsAreAddedUpdatedAndRemovedById)
        {
            StartRenderer();
            // Ids come from incrementing this static, so starting it at 40 makes the next three
            // 41, 42 and 43; an empty text still gets one.
            TextRenderer::s_lastTextId = 40;
            const TextId first = m_renderer.Add("x4", m_context);
            // The length 1 limits "ab" to 'a'.
            const TextId second = m_renderer.Add("ab", 1, m_context);
            const TextId third = m_renderer.Add("", m_context);
            EXPECT_EQ(first, 41);
            EXPECT_EQ(second, 42);
            EXPECT_EQ(third, 43);

            const TextData* x4 = m_renderer.GetTextData(first);
            ASSERT_NE(x4, nullptr);
            EXPECT_EQ(x4->id, first);
            EXPECT_TRUE(x4->visible);
            EXPECT_EQ(x4->model, glm::mat4(1.0f));
            EXPECT_EQ(x4->color, glm::vec4(1.0f));
            EXPECT_EQ(x4->indices, (std::vector<std::int32_t>{'x' - 32, '4' - 32}));
            // The width sums whole-pixel advances, the 64ths of each dropped.
            EXPECT_EQ(x4->width, Glyph('x').advance / 64 + Glyph('4').advance / 64);
            EXPECT_EQ(m_renderer.GetTextData(second)->indices, (std::vector<std::int32_t>{'a' - 32}));
            // Both 0 and an id never handed out find nothing.
            EXPECT_EQ(m_renderer.GetTextData(0), nullptr);
            EXPECT_EQ(m_renderer.GetTextData(44), nullptr);

            // An update keeps placement and colour.
            TextData* data = m_renderer.GetTextData(first);
            data->color = glm::vec4(0.5f);
            // Update lays the text out again in the same TextData, so the pointer taken before
            // still sees the new indices.
            EXPECT_TRUE(m_renderer.Update(first, "a b", m_context));
            EXPECT_EQ(data->indices, (std::vector<std::int32_t>{'a' - 32, 'b' - 32}));
            EXPECT_EQ(data->color, glm::vec4(0.5f));
            EXPECT_TRUE(m_renderer.Update(first, "abc", 1, m_context));
            EXPECT_EQ(data->indices, (std::vector<std::int32_t>{'a' - 32}));
            // An unknown id is refused with false.
            EXPECT_FALSE(m_renderer.Update(44, "a", m_context));

            // Removing the first moves the last into its place.
            EXPECT_TRUE(m_renderer.Remove(first));
            // A second removal of the same id returns false.
            EXPECT_FALSE(m_renderer.Remove(first));
            EXPECT_EQ(m_renderer.GetTextData(first), nullptr);
            // The moved text keeps its id, so lookups by id still find it after Remove.
            ASSERT_NE(m_renderer.GetTextData(third), nullptr);
            EXPECT_EQ(m_renderer.GetTextData(third)->id, third);
            EXPECT_EQ(m_renderer.GetTextData(second)->indices, (std::vector<std::int32_t>{'a' - 32}));

            // Clearing drops the texts but keeps the glyphs.
            m_renderer.Clear();
            EXPECT_EQ(m_renderer.GetTextData(second), nullptr);
            EXPECT_EQ(m_renderer.GetGlyphs().size(), 95u);
            // The glyphs survive Clear, so a new text still draws without initialising again.
            AddAt("T", 100.0f, 100.0f);
            Draw();
            EXPECT_GT(Covered(0, 0, s_size.width, s_size.height), 100);
        }

        TEST_F(TextRendererTest, CalculateSplitIndexMeasuresWithTheFontsAdvances)
        {
            StartRenderer();
            // At 96 pixels "ab cd" is as wide as its advances; one pixel less breaks it at its space.
            std::uint32_t full = 0;
            // full sums the whole-pixel advances of "ab cd", the widest text that holds all five
            // characters at 96 pixels.
            for (const char character : std::string("ab cd"))
            {
                full += Glyph(character).advance / 64;
            }
            const auto fits = static_cast<std::uint16_t>(full);
            EXPECT_EQ(m_renderer.CalculateSplitIndex("ab cd", 96, fits, WordBreakType::Word), 5);
            // One pixel less makes 'd' overflow: Word breaks at the space, index 2, and Character
            // at 'd', index 4. At 48 pixels the text needs only half of full.
            EXPECT_EQ(m_renderer.CalculateSplitIndex("ab cd", 96, fits - 1, WordBreakType::Word), 2);
            EXPECT_EQ(m_renderer.CalculateSplitIndex("ab cd", 96, fits - 1, WordBreakType::Character), 4);
            // At 48 pixels twice the width fits.
            EXPECT_EQ(m_renderer.CalculateSplitIndex("ab cd", 48, fits / 2 + 1, WordBreakType::Word), 5);
        }

        TEST_F(TextRendererTest, DestroyReleasesTheTextureTheGlyphsAndTheTexts)
        {
            StartRenderer();
            const TextId id = m_renderer.Add("a", m_context);
            // The texture name is taken before Destroy so its deletion can be checked afterwards.
            const unsigned int texture = m_renderer.GetTexture();
            ASSERT_TRUE(glIsTexture(texture));
            m_renderer.Destroy(m_context);
            EXPECT_FALSE(glIsTexture(texture));
            EXPECT_TRUE(m_renderer.GetGlyphs().empty());
            EXPECT_EQ(m_renderer.GetTextData(id), nullptr);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }

        TEST_F(TextRendererTest, AnInvalidInterfaceMakesNothing)
        {
            StartWindow();
            InstallShaders();
            InstallFont();
            // Initialize and InitializeFont both fail on a default GLContext, and Render and
            // Destroy on it do nothing visible.
            OpenGl::GLContext invalid;
            Tests::CapturedOutput output;
            EXPECT_FALSE(m_renderer.Initialize(invalid));
            EXPECT_FALSE(m_renderer.InitializeFont(invalid));
            m_renderer.Render(invalid);
            m_renderer.Destroy(invalid);
            // No call logs anything, no glyph is loaded and no program is made.
            EXPECT_EQ(output.Take(), "");
            EXPECT_TRUE(m_renderer.GetGlyphs().empty());
            EXPECT_EQ(m_renderer.GetProgram(), 0u);
        }

        TEST_F(TextRendererTest, AMissingFontFailsWithItsPath)
        {
            StartContext();
            // Shaders but no font.
            InstallShaders();
            Tests::CapturedOutput output;
            EXPECT_FALSE(m_renderer.Initialize(m_context));
            const std::string text = output.Take();
            const std::string path = TexturePath("Mulish-Regular.ttf").string();
            // The error quotes the full font path that Initialize looked for.
            EXPECT_NE(text.find("Graphics] Error: Failed to load font: \"" + path + "\"\n"), std::string::npos) << text;
            EXPECT_TRUE(m_renderer.GetGlyphs().empty());
            // The program is built even though the font fails.
            EXPECT_NE(m_renderer.GetProgram(), 0u);

            // Texts can still be added; their characters have no glyphs.
            Tests::CapturedOutput warnings;
            const TextId id = m_renderer.Add("a", m_context);
            // The text gets a non-zero id and an empty instance list; its one character is warned
            // about as having no glyph.
            EXPECT_NE(id, 0);
            EXPECT_TRUE(m_renderer.GetTextData(id)->instanceModels.empty());
            EXPECT_NE(warnings.Take().find("Warning: Character a is not supported as font glyph.\n"), std::string::npos);
        }
    }
}
