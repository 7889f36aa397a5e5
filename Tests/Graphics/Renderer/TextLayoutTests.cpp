/*
 * Tests the text layout helpers on a made-up glyph table, so every expected position and width
 * follows from a few small numbers instead of a real font. Helpers::LayOutText fills a TextData
 * with one layer index and one instance model per drawn glyph, plus the width of the last line.
 * The fixture's Placements reduces each model to its layer and translation for comparison.
 * Helpers::CalculateSplitIndex is checked for where a text overflows a width at a given pixel
 * size, breaking by character or by word. Characters without a glyph are skipped with a logged
 * warning, which the tests capture and search.
 */
#include "Graphics/Renderer/TextLayout.hpp"

#include "Support/CapturedOutput.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/TestLogger.hpp"
#include "System/Log/StreamID.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        // A glyph's quad as the layout placed it: the texture layer and the bottom-left corner.
        struct Placement
        {
            std::int32_t layer;
            float x;
            float y;
            // The defaulted comparison lets EXPECT_EQ compare whole vectors of placements; the
            // operator<< below lets gtest print them on failure.
            bool operator==(const Placement&) const = default;
        };

        std::ostream& operator<<(std::ostream& stream, const Placement& placement)
        {
            return stream << "{" << placement.layer << ", " << placement.x << ", " << placement.y << "}";
        }

        // The table holds characters 32 to 126 in order, so a character's layer is its code minus
        // 32; 'a', code 97, is layer 65.
        constexpr std::int32_t Layer(char character)
        {
            return character - 32;
        }

        // Glyphs of a made-up font: 40 pixels wide with a bearing of (2, 30), except those below.
        // Every advance carries a fraction of a pixel, which the layout drops.
        std::vector<GlyphData> MakeGlyphs()
        {
            std::vector<GlyphData> glyphs;
            for (std::uint32_t code = 32; code <= 126; ++code)
            {
                // The fourth and fifth values are the bearing (2, 30) and the last is the advance
                // in 64ths of a pixel: 40 × 64 + 63 is 40.98 pixels, which the layout counts as
                // 40.
                glyphs.push_back({code - 32, 10, 20, 2, 30, 40 * 64 + 63});
            }
            // Space advances 20 pixels, 'x' 50 and '4' exactly 45; 'b' sits 3 pixels left of the
            // pen and reaches 70 above the baseline.
            glyphs[Layer(' ')].advance = 20 * 64 + 32;
            glyphs[Layer('x')].advance = 50 * 64 + 10;
            glyphs[Layer('4')].advance = 45 * 64;
            glyphs[Layer('b')].bearingX = -3;
            glyphs[Layer('b')].bearingY = 70;
            return glyphs;
        }

        class TextLayoutTest : public Tests::FrameworkTest
        {
        protected:
            TextLayoutTest()
            {
                // Every stream is enabled so the Graphics warnings reach the captured output.
                Tests::AttachLogger(m_application).m_streamMask = static_cast<std::uint32_t>(System::Log::StreamID::All);
            }

            TextData LayOut(const std::string& text, std::uint64_t length)
            {
                TextData data;
                // Passes the raw characters with an explicit length, so a string with an embedded
                // zero, like "a\0b", reaches the layout whole.
                Helpers::LayOutText(data, m_glyphs, text.c_str(), length);
                return data;
            }

            static std::vector<Placement> Placements(const TextData& data)
            {
                // Each drawn glyph needs both a layer and a model.
                EXPECT_EQ(data.indices.size(), data.instanceModels.size());
                std::vector<Placement> placements;
                for (std::size_t i = 0; i < data.instanceModels.size(); ++i)
                {
                    const glm::mat4& model = data.instanceModels[i];
                    // model[3] is the translation column of the column-major glm matrix, that is
                    // the quad's bottom-left corner.
                    placements.push_back({data.indices[i], model[3][0], model[3][1]});
                }
                return placements;
            }

            std::vector<GlyphData> m_glyphs = MakeGlyphs();
        };

        TEST_F(TextLayoutTest, PlacesGlyphsAlongTheBaselineAndLinesDownward)
        {
            struct Case
            {
                std::string text;
                std::uint64_t length;
                std::uint64_t width;
                std::vector<Placement> placements;
            };
            // y is the bearing minus the 128-pixel quad height: 30 - 128 = -98 for most glyphs and
            // 70 - 128 = -58 for 'b'. x is the pen plus the bearing, so 'b' after 'a' lands at 40
            // - 3 = 37. Widths add whole-pixel advances: "x4" is 50 + 45 = 95.
            const Case cases[] = {
                // The magnification text: both glyphs, the width is both advances.
                {"x4", 2, 95, {{Layer('x'), 2, -98}, {Layer('4'), 52, -98}}},
                // A space moves the pen but draws nothing.
                {"a b", 3, 100, {{Layer('a'), 2, -98}, {Layer('b'), 57, -58}}},
                {"  ", 2, 40, {}},
                {"", 0, 0, {}},
                // A new line starts 124 font pixels lower; the width is the last line's.
                {"ab\nb", 4, 40, {{Layer('a'), 2, -98}, {Layer('b'), 37, -58}, {Layer('b'), -3, -182}}},
                {"a\n\n\nb", 5, 40, {{Layer('a'), 2, -98}, {Layer('b'), -3, -430}}},
                {"a\n", 2, 0, {{Layer('a'), 2, -98}}},
                // The length ends the text, and so does an earlier zero.
                {"abc", 2, 80, {{Layer('a'), 2, -98}, {Layer('b'), 37, -58}}},
                {std::string("a\0b", 3), 3, 40, {{Layer('a'), 2, -98}}},
                {"~", 1, 40, {{Layer('~'), 2, -98}}},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.text);
                const TextData data = LayOut(c.text, c.length);
                EXPECT_EQ(data.width, c.width);
                EXPECT_EQ(Placements(data), c.placements);
            }
        }

        TEST_F(TextLayoutTest, EachInstanceIsAQuadOf128FontPixels)
        {
            const TextData data = LayOut("b", 1);
            ASSERT_EQ(data.instanceModels.size(), 1u);
            // For 'b' alone, x and y are scaled to 128 font pixels and z is collapsed. The corner
            // lies at (0 - 3, 70 - 128) = (-3, -58), with a z of 1.
            const glm::mat4 expected(glm::vec4(128, 0, 0, 0), glm::vec4(0, 128, 0, 0), glm::vec4(0, 0, 0, 0),
                                     glm::vec4(-3, -58, 1, 1));
            EXPECT_EQ(data.instanceModels[0], expected);
            // The layout leaves the caller's fields alone.
            EXPECT_EQ(data.model, glm::mat4(1.0f));
            EXPECT_EQ(data.color, glm::vec4(1.0f));
            EXPECT_TRUE(data.visible);
        }

        TEST_F(TextLayoutTest, ALaterLayoutReplacesTheEarlierOne)
        {
            // A second layout into the same TextData replaces its instances and width instead of
            // adding to them: "x" alone gives width 50, and an empty text leaves none.
            TextData data = LayOut("abc", 3);
            Helpers::LayOutText(data, m_glyphs, "x", 1);
            EXPECT_EQ(Placements(data), (std::vector<Placement>{{Layer('x'), 2, -98}}));
            EXPECT_EQ(data.width, 50u);
            Helpers::LayOutText(data, m_glyphs, "", 0);
            EXPECT_TRUE(data.instanceModels.empty());
            EXPECT_EQ(data.width, 0u);
        }

        TEST_F(TextLayoutTest, SkipsCharactersWithoutGlyphWithAWarningEachTime)
        {
            Tests::CapturedOutput captured;
            // Tab, 0x7F and 0xC3 all fall outside 32 to 126; skipping them costs no advance, so
            // the width is 40 + 40 = 80 and 'b' still sits at 37.
            const TextData data = LayOut("a\tb\x7F\xC3", 5);
            // A second layout of a tab warns again, so the warning is logged on every occurrence,
            // not once per character.
            LayOut("\t", 1);
            const std::string output = captured.Take();

            EXPECT_EQ(Placements(data), (std::vector<Placement>{{Layer('a'), 2, -98}, {Layer('b'), 37, -58}}));
            EXPECT_EQ(data.width, 80u);
            // The message carries the raw character, here a literal tab, after the stream prefix.
            const std::string tab = "Graphics] Warning: Character \t is not supported as font glyph.\n";
            const std::size_t first = output.find(tab);
            ASSERT_NE(first, std::string::npos) << output;
            EXPECT_NE(output.find(tab, first + 1), std::string::npos) << output;
            EXPECT_NE(output.find("Warning: Character \x7F is not supported as font glyph.\n"), std::string::npos);
            EXPECT_NE(output.find("Warning: Character \xC3 is not supported as font glyph.\n"), std::string::npos);
        }

        TEST_F(TextLayoutTest, WithoutGlyphsNothingIsDrawn)
        {
            // With an empty glyph table every character is skipped: no instances, width 0, a
            // warning per character and a split index of 0.
            m_glyphs.clear();
            Tests::CapturedOutput captured;
            const TextData data = LayOut("ab", 2);
            const std::string output = captured.Take();
            EXPECT_TRUE(data.instanceModels.empty());
            EXPECT_EQ(data.width, 0u);
            EXPECT_NE(output.find("Warning: Character a is not supported as font glyph.\n"), std::string::npos);
            EXPECT_EQ(Helpers::CalculateSplitIndex(m_glyphs, "ab", 96, 10, WordBreakType::Character), 0);
        }

        TEST_F(TextLayoutTest, SplitIndexIsWhereTheTextOverflows)
        {
            struct Case
            {
                const char* text;
                std::uint16_t pixelSize;
                std::uint16_t maxWidth;
                WordBreakType type;
                std::uint16_t expected;
            };
            // Pens after each character of "ab cd": 40, 80, 100, 140, 180.
            const Case cases[] = {
                {"ab cd", 96, 179, WordBreakType::Word, 2},
                {"ab cd", 96, 179, WordBreakType::Character, 4},
                {"ab cd", 96, 180, WordBreakType::Word, 5},
                {"ab cd", 96, 180, WordBreakType::Character, 5},
                {"ab cd", 96, 99, WordBreakType::Word, 2},
                {"ab cd", 96, 99, WordBreakType::Character, 2},
                // Overflowing before any space breaks at the character.
                {"abcd", 96, 100, WordBreakType::Word, 2},
                // A space at the very start counts as none.
                {" abc", 96, 90, WordBreakType::Word, 2},
                {"a bc", 96, 0, WordBreakType::Word, 0},
                // At half the size twice as much fits.
                {"abcdef", 48, 40, WordBreakType::Character, 2},
                {"abcdef", 48, 60, WordBreakType::Character, 3},
                // At 50 pixels the pens are 20.8, 41.7 and 62.5 pixels: widths are truncated.
                {"abc", 50, 41, WordBreakType::Character, 2},
                {"abc", 50, 40, WordBreakType::Character, 1},
                {"", 96, 0, WordBreakType::Word, 0},
                // Characters without a glyph, a new line among them, are not counted.
                {"a\nb\tcd", 96, 100, WordBreakType::Character, 2},
                {"a\nb\tcd", 96, 1000, WordBreakType::Word, 4},
            };
            // Output is captured because the newline and tab cases log warnings; the newline one
            // is checked after the loop.
            Tests::CapturedOutput captured;
            // With maxWidth 179, 'd' overflows at pen 180: Word returns 2, the index of the space,
            // and Character returns 4, the index of 'd'. At 99 the space itself overflows, so both
            // give 2. Widths scale by pixelSize / 96 and are truncated: at 50, 'b' ends at 41.67,
            // which as 41 fits 41 but not 40. In the last two cases only a, b, c and d count: 'c'
            // is the third, index 2, and all four fit in 1000.
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.maxWidth));
                EXPECT_EQ(Helpers::CalculateSplitIndex(m_glyphs, c.text, c.pixelSize, c.maxWidth, c.type), c.expected);
            }
            const std::string output = captured.Take();
            EXPECT_NE(output.find("Warning: Character \n is not supported as font glyph.\n"), std::string::npos);
        }

        TEST_F(TextLayoutTest, WidthsBeyondSixteenBitsStillOverflow)
        {
            // At 65535 pixels the pens are 27306, 54612 and 81918 pixels; the last is more than
            // 16 bits hold.
            EXPECT_EQ(Helpers::CalculateSplitIndex(m_glyphs, "aaa", 65535, 60000, WordBreakType::Character), 2);
        }

        using TextLayoutDeathTest = TextLayoutTest;

        TEST_F(TextLayoutDeathTest, BreakTypesWithoutMeaningAreBrokenInvariants)
        {
            const std::string illegal = Tests::LiteralPattern("Assertion: false\n\tMessage: Illegal switch case.");
            const std::string missing =
                Tests::LiteralPattern("Assertion: false\n\tMessage: Implementation of case directive is missing.");
            // Undefined and Count each reach the illegal-case assertion, while the value 4 reaches
            // the one for a missing case.
            for (const auto& [type, pattern] : {std::pair{WordBreakType::Undefined, illegal},
                                                std::pair{WordBreakType::Count, illegal},
                                                std::pair{static_cast<WordBreakType>(4), missing}})
            {
                SCOPED_TRACE(static_cast<int>(type));
                // Looked at where the text overflows, and at its end.
                EXPECT_DEATH(Helpers::CalculateSplitIndex(m_glyphs, "abc", 96, 50, type), pattern);
                EXPECT_DEATH(Helpers::CalculateSplitIndex(m_glyphs, "abc", 96, 500, type), pattern);
            }
        }
    }
}
