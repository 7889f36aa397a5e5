/*
 * Runs one typed test suite over the five renderers, each described by a traits struct that adds,
 * looks up and draws an object and states its defaults. RendererContractTest turns the traits into
 * helpers on its m_renderer, with m_invalid, a context never initialised, for cases that need an
 * interface but no GL. Update is optional in a traits: the cases test for it with a
 * requires-expression, so QuadTraits, which has none, skips those steps. Two flags,
 * s_destroyEmptiesTheList and s_lastDrawnShows, pick the outcome a case expects where renderers
 * differ.
 */
#include "Graphics/Renderer/LineRenderer.hpp"
#include "Graphics/Renderer/PolygonRenderer.hpp"
#include "Graphics/Renderer/QuadRenderer.hpp"
#include "Graphics/Renderer/TextRenderer.hpp"
#include "Graphics/Renderer/TextureRenderer.hpp"
#include "Multimedia/Bitmap.hpp"

#include "RendererFixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What every renderer promises alike: its object list (ids from one counter that skips zero
// when it wraps, the defaults, unknown ids, removal moving the last object into the gap),
// nothing drawn and no GL call made on an invalid context, a failed Initialize when its
// shaders cannot be built, and drawing in list order. Each renderer is described by a small traits struct; what only one
// renderer does stays in its own file.
namespace Orvia::Graphics::Renderer
{
    // A named namespace: the traits' names are the cases' type parameters, and CTest names
    // the cases after them (an anonymous namespace would put a blank into every name).
    namespace Contract
    {
        using Tests::Rgba;
        using Tests::s_blue;
        using Tests::s_clear;
        using Tests::s_green;
        using Tests::s_red;

        // Every traits' drawn object covers this pixel of the frame.
        constexpr int s_probeX = 200;
        // Each AddDrawn covers (200, 150): the line runs along y 150 from x 100 to 300, and the
        // quad, polygon and texture span x 150 to 250 and y 100 to 200.
        constexpr int s_probeY = 150;

        glm::vec4 AsVector(const Rgba& colour)
        {
            // Scales 0 to 255 bytes into 0 to 1 floats, so a channel of 255 becomes 1.0.
            return glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f;
        }

        struct LineTraits
        {
            using Renderer = LineRenderer;
            using Id = LineId;
            using Data = LineData;
            static constexpr const char* s_vertexShader = "line.vert";
            static constexpr const char* s_fragmentShader = "line.frag";
            // The hub's Clear empties the list; Destroy leaves it.
            static constexpr bool s_destroyEmptiesTheList = false;
            // At one depth the depth test keeps what was drawn first.
            static constexpr bool s_lastDrawnShows = false;

            // A reference to the renderer's static counter, so cases can read it and, for the wrap
            // case, set it.
            static Id& LastId() { return LineRenderer::s_lastLineId; }
            static Id Add(Renderer& renderer, const OpenGl::GLInterface&) { return renderer.Add({{0, 0, 0, 1}, {1, 1, 0, 1}}); }
            static Data* Get(Renderer& renderer, Id id) { return renderer.GetLineData(id); }
            // What an object holds beyond its id, placement and visibility.
            static auto Contents(const Data& line) { return line.points; }
            static bool Update(Renderer& renderer, Id id, const OpenGl::GLInterface&)
            {
                // False when the id is not in the list, which UnknownIdsChangeNothing and the
                // Clear case rely on.
                return renderer.Update(id, {{5, 5, 0, 1}, {6, 6, 0, 1}});
            }
            static void ExpectDefaults(const Data& line)
            {
                EXPECT_EQ(line.color, glm::vec4(1.0f));
                EXPECT_EQ(line.thickness, 1.0f);
                EXPECT_EQ(line.dashLength, 1.0f);
                EXPECT_EQ(line.gapLength, 0.0f);
            }
            static Id AddDrawn(Renderer& renderer, const OpenGl::GLContext&, const Rgba& colour)
            {
                const Id id = renderer.Add({{100, s_probeY, 0, 1}, {300, s_probeY, 0, 1}});
                renderer.GetLineData(id)->color = AsVector(colour);
                renderer.GetLineData(id)->thickness = 20;
                return id;
            }
        };

        struct QuadTraits
        {
            using Renderer = QuadRenderer;
            using Id = QuadId;
            using Data = QuadData;
            static constexpr const char* s_vertexShader = "quad.vert";
            static constexpr const char* s_fragmentShader = "quad.frag";
            static constexpr bool s_destroyEmptiesTheList = true;
            static constexpr bool s_lastDrawnShows = false;

            static Id& LastId() { return QuadRenderer::s_lastQuadId; }
            static Id Add(Renderer& renderer, const OpenGl::GLInterface&) { return renderer.Add(); }
            static Data* Get(Renderer& renderer, Id id) { return renderer.GetQuadData(id); }
            // What an object holds beyond its id, placement and visibility.
            static auto Contents(const Data& quad) { return quad.color; }
            static void ExpectDefaults(const Data& quad) { EXPECT_EQ(quad.color, glm::vec4(1.0f)); }
            static Id AddDrawn(Renderer& renderer, const OpenGl::GLContext&, const Rgba& colour)
            {
                const Id id = renderer.Add();
                // Translating to (150, 100) after scaling by 100 puts the unit square on x 150 to
                // 250 and y 100 to 200, around the probe.
                renderer.GetQuadData(id)->model =
                    glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(s_probeX - 50, s_probeY - 50, 0)),
                               glm::vec3(100, 100, 1));
                renderer.GetQuadData(id)->color = AsVector(colour);
                return id;
            }
        };

        struct PolygonTraits
        {
            using Renderer = PolygonRenderer;
            using Id = PolygonId;
            using Data = PolygonData;
            static constexpr const char* s_vertexShader = "polygon.vert";
            static constexpr const char* s_fragmentShader = "polygon.frag";
            static constexpr bool s_destroyEmptiesTheList = true;
            static constexpr bool s_lastDrawnShows = false;

            static std::vector<glm::vec3> Square()
            {
                constexpr float l = s_probeX - 50, r = s_probeX + 50, b = s_probeY - 50, t = s_probeY + 50;
                // Two triangles, (l,b)(r,b)(r,t) and (l,b)(r,t)(l,t), six vertices in all, which
                // is why the default colours number six.
                return {{l, b, 0}, {r, b, 0}, {r, t, 0}, {l, b, 0}, {r, t, 0}, {l, t, 0}};
            }

            static Id& LastId() { return PolygonRenderer::s_lastPolygonId; }
            // Given no colours, Add fills one white colour per vertex, as ExpectDefaults checks.
            static Id Add(Renderer& renderer, const OpenGl::GLInterface&) { return renderer.Add(Square(), {}); }
            static Data* Get(Renderer& renderer, Id id) { return renderer.GetPolygonData(id); }
            // What an object holds beyond its id, placement and visibility.
            static auto Contents(const Data& polygon) { return std::pair{polygon.positions, polygon.colors}; }
            static bool Update(Renderer& renderer, Id id, const OpenGl::GLInterface&)
            {
                const bool positions = renderer.Update(id, Square());
                const bool colours = renderer.Update(id, std::vector<glm::vec4>{glm::vec4(0.5f)});
                // Both updates run before the ||, so neither is skipped; the result is true if
                // either found the id.
                return positions || colours;
            }
            static void ExpectDefaults(const Data& polygon)
            {
                EXPECT_EQ(polygon.colors, std::vector<glm::vec4>(6, glm::vec4(1.0f)));
                // Right after Add no GL names are set and the vertex count is zero.
                EXPECT_EQ(polygon.buffers.vertexArray, 0u);
                EXPECT_EQ(polygon.buffers.positionBuffer, 0u);
                EXPECT_EQ(polygon.buffers.colorBuffer, 0u);
                EXPECT_EQ(polygon.buffers.vertexCount, 0u);
            }
            // Queued by an update, so that the next Render uploads it.
            static Id AddDrawn(Renderer& renderer, const OpenGl::GLContext&, const Rgba& colour)
            {
                const Id id = renderer.Add(Square(), {AsVector(colour)});
                renderer.Update(id, std::vector<glm::vec4>{AsVector(colour)});
                return id;
            }
        };

        struct TextureTraits
        {
            using Renderer = TextureRenderer;
            using Id = TextureId;
            using Data = TextureData;
            static constexpr const char* s_vertexShader = "texture.vert";
            static constexpr const char* s_fragmentShader = "texture.frag";
            static constexpr bool s_destroyEmptiesTheList = true;
            static constexpr bool s_lastDrawnShows = false;

            static Id& LastId() { return TextureRenderer::s_lastTextureId; }
            static Id Add(Renderer& renderer, const OpenGl::GLInterface&) { return renderer.Add(); }
            static Data* Get(Renderer& renderer, Id id) { return renderer.GetTextureData(id); }
            // What an object holds beyond its id, placement and visibility.
            static auto Contents(const Data& record) { return std::pair{record.gpuData.texture, record.color}; }
            static bool Update(Renderer& renderer, Id id, const OpenGl::GLInterface& gl)
            {
                // A 1 by 1 bitmap, through whatever interface the case passes, which is m_invalid
                // in the shared cases.
                return renderer.UpdateBitmap(id, Multimedia::Bitmap(1, 1, 32), gl);
            }
            static void ExpectDefaults(const Data& record)
            {
                EXPECT_EQ(record.color, glm::vec4(1.0f));
                EXPECT_EQ(record.gpuData.texture, 0u);
                EXPECT_EQ(record.gpuData.width, 0u);
                EXPECT_EQ(record.gpuData.height, 0u);
            }
            // A white texel tinted by the colour, over the quad centred on the model's origin.
            static Id AddDrawn(Renderer& renderer, const OpenGl::GLContext& context, const Rgba& colour)
            {
                const Id id = renderer.Add();
                TextureData& record = *renderer.GetTextureData(id);
                // Scaled by 100 about the probe, the quad spans x 150 to 250 and y 100 to 200.
                record.model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(s_probeX, s_probeY, 0)),
                                          glm::vec3(100, 100, 1));
                record.color = AsVector(colour);
                Multimedia::Bitmap white(1, 1, 32);
                // The four bytes of the one texel, all 0xFF, make it white, so drawing shows the
                // tint colour unchanged.
                std::fill_n(white.GetData(), 4, std::uint8_t{0xFF});
                // EXPECT, not ASSERT: gtest's ASSERT macros return void and cannot sit in a
                // function that returns an Id. This upload runs on the real context.
                EXPECT_TRUE(renderer.UpdateBitmap(id, white, context));
                return id;
            }
        };

        struct TextTraits
        {
            using Renderer = TextRenderer;
            using Id = TextId;
            using Data = TextData;
            static constexpr const char* s_vertexShader = "font.vert";
            static constexpr const char* s_fragmentShader = "font.frag";
            // Destroy on an invalid interface returns before it touches anything.
            static constexpr bool s_destroyEmptiesTheList = false;
            // Texts are drawn without the depth test, over everything drawn before.
            static constexpr bool s_lastDrawnShows = true;

            static Id& LastId() { return TextRenderer::s_lastTextId; }
            // An empty text needs no glyphs, so a renderer without a font takes it.
            static Id Add(Renderer& renderer, const OpenGl::GLInterface& gl) { return renderer.Add("", gl); }
            static Data* Get(Renderer& renderer, Id id) { return renderer.GetTextData(id); }
            // What an object holds beyond its id, placement and visibility.
            static auto Contents(const Data& text) { return std::pair{text.indices, text.color}; }
            static bool Update(Renderer& renderer, Id id, const OpenGl::GLInterface& gl)
            {
                return renderer.Update(id, "", gl);
            }
            static void ExpectDefaults(const Data& text)
            {
                EXPECT_EQ(text.color, glm::vec4(1.0f));
                EXPECT_TRUE(text.indices.empty());
            }
            // An "I" whose stem stands on the probe, one font pixel per window pixel.
            static Id AddDrawn(Renderer& renderer, const OpenGl::GLContext& context, const Rgba& colour)
            {
                const Id id = renderer.Add("I", context);
                // The glyph table is indexed from the space character, so 'I' sits at index 'I' -
                // 32; at throws if the font holds fewer glyphs.
                const GlyphData& glyph = renderer.GetGlyphs().at(static_cast<std::size_t>('I' - 32));
                // Chosen so that left + bearingX + width / 2 equals s_probeX: the glyph's box,
                // which starts bearingX right of the origin, is centred on the probe.
                const float left = float(s_probeX) - float(glyph.bearingX) - float(glyph.width) / 2;
                // The baseline sits half of bearingY below the probe, so the probe falls halfway
                // up the part of the glyph above the baseline.
                const float baseline = float(s_probeY) - float(glyph.bearingY) / 2;
                TextData& text = *renderer.GetTextData(id);
                text.model = glm::translate(glm::mat4(1.0f), glm::vec3(left, baseline, 1.0f));
                text.color = AsVector(colour);
                return id;
            }
        };
    }

    using namespace Contract;

    // Each TYPED_TEST below runs once per traits type in Renderers, with TypeParam as the traits.
    template <typename Traits>
    class RendererContractTest : public Tests::RendererDrawTest<typename Traits::Renderer>
    {
    protected:
        using Id = typename Traits::Id;

        // Adds through m_invalid, so cases that only touch the list need no context.
        Id Add() { return Traits::Add(this->m_renderer, m_invalid); }
        typename Traits::Data* Get(Id id) { return Traits::Get(this->m_renderer, id); }

        // Moves an object so that it can be told apart after other objects moved.
        void Mark(Id id, float x) { Get(id)->model = glm::translate(glm::mat4(1.0f), glm::vec3(x, 0, 0)); }
        // The matrix Mark(id, x) writes, for comparison after objects moved.
        glm::mat4 Marked(float x) const { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0, 0)); }

        // Three objects at one place and depth in red, green and blue, drawn in that order.
        Id AddThreeDrawn()
        {
            // Returns red's id so the order case can remove it.
            const Id first = Traits::AddDrawn(this->m_renderer, this->m_context, s_red);
            Traits::AddDrawn(this->m_renderer, this->m_context, s_green);
            Traits::AddDrawn(this->m_renderer, this->m_context, s_blue);
            return first;
        }

        // Never initialised; shared by every case that needs an interface but must make no GL
        // call.
        const OpenGl::GLContext m_invalid;
    };

    using Renderers = ::testing::Types<LineTraits, QuadTraits, PolygonTraits, TextureTraits, TextTraits>;
    TYPED_TEST_SUITE(RendererContractTest, Renderers);

    TYPED_TEST(RendererContractTest, AddNumbersObjectsFromOneCounterWithTheDefaults)
    {
        using Traits = TypeParam;
        // The counter is static and lives across cases, so the expected ids are taken from its
        // value now.
        const auto before = Traits::LastId();
        const auto first = this->Add();
        // A second renderer of the same type: its id following the first shows the counter is
        // shared, not one per instance.
        typename Traits::Renderer other;
        const auto second = Traits::Add(other, this->m_invalid);
        EXPECT_NE(first, 0);
        // The cast brings the int sum back to the id type; with the counter at 41, first is 42 and
        // second 43.
        EXPECT_EQ(first, decltype(first)(before + 1));
        EXPECT_EQ(second, decltype(first)(first + 1)) << "one counter for every renderer";
        EXPECT_EQ(Traits::LastId(), second);

        const auto* data = this->Get(first);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->id, first);
        EXPECT_TRUE(data->visible);
        EXPECT_EQ(data->model, glm::mat4(1.0f));
        Traits::ExpectDefaults(*data);
    }

    TYPED_TEST(RendererContractTest, TheCounterSkipsIdZeroWhenItWraps)
    {
        using Traits = TypeParam;
        // The next step wraps to zero, which Add skips, so the object gets id 1.
        Traits::LastId() = 65535;
        const auto id = this->Add();
        EXPECT_EQ(id, 1);
        EXPECT_NE(this->Get(id), nullptr);
        // Zero is never issued, so it finds nothing.
        EXPECT_EQ(this->Get(0), nullptr);
    }

    TYPED_TEST(RendererContractTest, UnknownIdsChangeNothing)
    {
        using Traits = TypeParam;
        const auto id = this->Add();
        this->Mark(id, 7);
        const auto contents = Traits::Contents(*this->Get(id));
        // Zero is never issued and id + 1 is not yet in this renderer's list, so both are unknown.
        for (const auto unknown : {decltype(id)(0), decltype(id)(id + 1)})
        {
            SCOPED_TRACE(unknown);
            // True only for traits with an Update; for QuadTraits the branch is discarded at
            // compile time.
            if constexpr (requires { Traits::Update(this->m_renderer, id, this->m_invalid); })
            {
                EXPECT_FALSE(Traits::Update(this->m_renderer, unknown, this->m_invalid));
            }
            EXPECT_FALSE(this->m_renderer.Remove(unknown));
            EXPECT_EQ(this->Get(unknown), nullptr);
        }
        ASSERT_NE(this->Get(id), nullptr);
        EXPECT_EQ(this->Get(id)->model, this->Marked(7));
        // Contents taken before the loop must be unchanged, as must the mark.
        EXPECT_EQ(Traits::Contents(*this->Get(id)), contents);
    }

    TYPED_TEST(RendererContractTest, RemoveMovesTheLastObjectIntoTheGapAndClearKeepsTheCounter)
    {
        using Traits = TypeParam;
        const auto a = this->Add();
        const auto b = this->Add();
        const auto c = this->Add();
        this->Mark(b, 2);
        this->Mark(c, 3);

        // Removing a moves c into a's slot; b and c must still be found by their ids with their
        // marks, so lookups go by id, not by position.
        EXPECT_TRUE(this->m_renderer.Remove(a));
        EXPECT_EQ(this->Get(a), nullptr);
        // A second Remove of the same id finds nothing.
        EXPECT_FALSE(this->m_renderer.Remove(a));
        ASSERT_NE(this->Get(b), nullptr);
        ASSERT_NE(this->Get(c), nullptr);
        EXPECT_EQ(this->Get(b)->model, this->Marked(2));
        EXPECT_EQ(this->Get(c)->model, this->Marked(3));

        this->m_renderer.Clear();
        EXPECT_EQ(this->Get(b), nullptr);
        EXPECT_EQ(this->Get(c), nullptr);
        // After Clear, updating a removed id fails like any unknown id.
        if constexpr (requires { Traits::Update(this->m_renderer, b, this->m_invalid); })
        {
            EXPECT_FALSE(Traits::Update(this->m_renderer, b, this->m_invalid));
        }
        // Clear kept the counter: with c at 45 the next id is 46, not a restart.
        EXPECT_EQ(this->Add(), decltype(a)(c + 1));
    }

    // Every entry point of a context that was never initialised is null: a GL call through
    // one would end the test.
    TYPED_TEST(RendererContractTest, RenderAndDestroyOnAnInvalidContextMakeNoGlCalls)
    {
        using Traits = TypeParam;
        const auto id = this->Add();
        if constexpr (requires { Traits::Update(this->m_renderer, id, this->m_invalid); })
        {
            Traits::Update(this->m_renderer, id, this->m_invalid);
        }
        // Adds and removes at once, so a removal precedes the Render on the invalid context.
        this->m_renderer.Remove(this->Add());
        this->m_renderer.Render(this->m_invalid);
        // Render on the invalid context leaves the list alone.
        EXPECT_NE(this->Get(id), nullptr);
        this->m_renderer.Destroy(this->m_invalid);
        // Whether the invalid Destroy empties the list differs by renderer, per
        // s_destroyEmptiesTheList.
        EXPECT_EQ(this->Get(id) == nullptr, Traits::s_destroyEmptiesTheList);
    }

    TYPED_TEST(RendererContractTest, DrawsNothingOnAnInvalidContext)
    {
        using Traits = TypeParam;
        // AddDrawn uses m_context, so the renderer and its context are started first.
        this->StartRenderer();
        Traits::AddDrawn(this->m_renderer, this->m_context, s_red);
        // Cleared before rendering, so a red probe could only come from the Render on m_invalid.
        this->ClearFrame();
        this->m_renderer.Render(this->m_invalid);
        EXPECT_EQ(this->FramePixel(s_probeX, s_probeY), s_clear);

        // The same object on the renderer's own context.
        this->DrawFrame();
        EXPECT_EQ(this->FramePixel(s_probeX, s_probeY), s_red);
    }

    TYPED_TEST(RendererContractTest, InitializeFailsWhenAShaderDoesNotCompile)
    {
        using Traits = TypeParam;
        // A context and font only; the shaders are installed inside the loop.
        this->StartContext();
        this->InstallFont();
        // Each pair is a shader file and the type number the error log must name when that file
        // fails.
        for (const auto& [name, type] : {std::pair{Traits::s_vertexShader, "35633"}, {Traits::s_fragmentShader, "35632"}})
        {
            SCOPED_TRACE(name);
            // A fresh set each pass, so only one file is broken at a time: the second pass
            // restores the vertex shader broken in the first.
            this->InstallShaders();
            // Keeps a version line with a body that cannot compile.
            this->WriteShader(name, "#version 140\nvoid main() { broken }\n");
            // Captures what Initialize prints, taken right after it returns.
            Tests::CapturedOutput output;
            const bool initialized = this->m_renderer.Initialize(this->m_context);
            const std::string logged = output.Take();
            EXPECT_FALSE(initialized);
            EXPECT_NE(logged.find(std::string("OpenGL: Failed to compile shader type ") + type), std::string::npos)
                << logged;
            // A failed Initialize leaves the renderer with no program.
            EXPECT_EQ(this->m_renderer.GetProgram(), 0u);
            // Only TextRenderer has glyphs; after a failed Initialize its table must be empty.
            if constexpr (requires { this->m_renderer.GetGlyphs(); })
            {
                EXPECT_TRUE(this->m_renderer.GetGlyphs().empty());
            }
        }
    }

    TYPED_TEST(RendererContractTest, DrawsInListOrderAndRemoveMovesTheLastObjectIntoTheGap)
    {
        using Traits = TypeParam;
        this->StartRenderer();
        const auto first = this->AddThreeDrawn();
        this->DrawFrame();
        // All three lie at one place and depth: where the depth test keeps the first drawn, red
        // shows; text, drawn without it, shows the last, blue.
        EXPECT_EQ(this->FramePixel(s_probeX, s_probeY), Traits::s_lastDrawnShows ? s_blue : s_red);

        // Blue takes red's place: the order is now blue, green.
        ASSERT_TRUE(this->m_renderer.Remove(first));
        // After the removal blue is first and green last, so blue shows unless the last drawn
        // shows.
        this->DrawFrame();
        EXPECT_EQ(this->FramePixel(s_probeX, s_probeY), Traits::s_lastDrawnShows ? s_green : s_blue);
    }
}
