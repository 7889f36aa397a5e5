/*
 * Checks FontFace's glyph loading against a font the build copies into the binary folder, and
 * checks Helpers::DrawIntoLayer, which copies a glyph bitmap into a square texture layer. The
 * fixture creates the library and opens the face at Helpers::s_fontPixelSize before each test. The
 * tests then check metrics for every glyph code in the printable range and where the baseline
 * lies. They check that opening fails without the library, with a missing file, or with a file
 * that is not a font. The DrawIntoLayer cases cover row order, clipping and the clearing of unused
 * texels, compared as rows of digits.
 */
#include "Graphics/Renderer/FontFace.hpp"
#include "Graphics/Renderer/TextLayout.hpp"

#include "Support/BuildTree.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        // The path is absolute, built from the binary folder, so the tests do not depend on the
        // working folder.
        const std::string s_fontPath = Orvia::Tests::BinDirectory() + "/Textures/Mulish-Regular.ttf";

        class FontFaceTest : public ::testing::Test
        {
        protected:
            void SetUp() override
            {
                // An ASSERT in SetUp ends the test before any Load runs, so a missing font gives
                // one clear message instead of a failure for every glyph.
                ASSERT_TRUE(std::filesystem::exists(s_fontPath)) << "the build copies the font to " << s_fontPath;
                // The library must exist before Open; the failure test shows that Open on a face
                // without it returns false.
                ASSERT_TRUE(m_face.InitializeLibrary());
                ASSERT_TRUE(m_face.Open(s_fontPath.c_str(), Helpers::s_fontPixelSize));
            }

            // EXPECT rather than ASSERT, so a loop over many codes reports each glyph that fails
            // and still returns whatever LoadGlyph left in the bitmap.
            GlyphBitmap Load(char character)
            {
                GlyphBitmap glyph;
                EXPECT_TRUE(m_face.LoadGlyph(character, glyph)) << character;
                return glyph;
            }

            FontFace m_face;
        };

        TEST_F(FontFaceTest, EveryPrintableGlyphRendersWithinOneLayer)
        {
            for (unsigned code = Helpers::s_firstGlyphCode; code <= Helpers::s_lastGlyphCode; ++code)
            {
                const GlyphBitmap glyph = Load(static_cast<char>(code));
                SCOPED_TRACE(static_cast<char>(code));
                EXPECT_GT(glyph.advance, 0u);
                // Advances count 64ths of a pixel, so a 12 pixel advance is 768, and a hinted
                // advance leaves no remainder.
                EXPECT_EQ(glyph.advance % 64, 0u) << "hinted advances are whole pixels";
                EXPECT_LE(glyph.width, Helpers::s_glyphQuadSize);
                EXPECT_LE(glyph.rows, Helpers::s_glyphQuadSize);
                // Pitch is signed, because a negative pitch marks rows stored bottom up. Its size
                // must still cover a whole row of width texels.
                EXPECT_GE(glyph.pitch, static_cast<std::int32_t>(glyph.width));
                // A space has an advance but no bitmap, so only the other glyphs must have a size
                // and a buffer.
                if (code != ' ')
                {
                    EXPECT_GT(glyph.width, 0u);
                    EXPECT_GT(glyph.rows, 0u);
                    EXPECT_NE(glyph.buffer, nullptr);
                }
            }
        }

        TEST_F(FontFaceTest, GlyphsSitOnTheBaselineAtNinetySixPixels)
        {
            const GlyphBitmap x = Load('x');
            // A lower-case x stands on the baseline and reaches about half the em.
            EXPECT_EQ(static_cast<std::int64_t>(x.top) - x.rows, 0);
            // At 96 pixels, half the em is near 48, so the bounds 30 and 70 leave room for the
            // design of the font.
            EXPECT_GT(x.top, 30);
            EXPECT_LT(x.top, 70);
            // Some coverage of the x is full. Its bitmap lasts until the next glyph is loaded.
            bool full = false;
            for (std::uint32_t i = 0; i < x.rows * static_cast<std::uint32_t>(x.pitch); ++i)
            {
                // 255 is full coverage in an 8-bit bitmap.
                full = full || x.buffer[i] == 255;
            }
            EXPECT_TRUE(full);

            const GlyphBitmap capital = Load('H');
            // A capital rises above the x-height but stays below the full 96 pixel em.
            EXPECT_GT(capital.top, x.top);
            EXPECT_LT(capital.top, 96);

            // A descender reaches below the baseline.
            const GlyphBitmap p = Load('p');
            // More rows than the top means the bottom row lies below the baseline.
            EXPECT_GT(static_cast<std::int64_t>(p.rows), p.top);

            const GlyphBitmap space = Load(' ');
            EXPECT_EQ(space.width, 0u);
            EXPECT_EQ(space.rows, 0u);
        }

        TEST(FontFace, OpeningFailsWithoutLibraryFileOrFont)
        {
            // InitializeLibrary is never called, so both Open and LoadGlyph must fail.
            FontFace withoutLibrary;
            EXPECT_FALSE(withoutLibrary.Open(s_fontPath.c_str(), 96));
            GlyphBitmap glyph;
            EXPECT_FALSE(withoutLibrary.LoadGlyph('a', glyph));

            const Tests::TempFolder folder;
            const std::string notAFont = folder.GetPath() + "/Mulish-Regular.ttf";
            // The file has a font's name but not a font's content, so only parsing can reject it.
            std::ofstream(notAFont) << "this is no font";
            const std::string missing = folder.GetPath() + "/Missing.ttf";
            for (const std::string& path : {missing, notAFont})
            {
                FontFace face;
                // The library is ready here, so each failure comes from the path alone, and
                // LoadGlyph must also fail after a failed Open.
                ASSERT_TRUE(face.InitializeLibrary());
                EXPECT_FALSE(face.Open(path.c_str(), 96)) << path;
                EXPECT_FALSE(face.LoadGlyph('a', glyph));
            }
        }

        // Layer texels as rows of digits, for small layers.
        std::vector<std::string> Rows(const std::vector<unsigned char>& layer, std::uint32_t size)
        {
            std::vector<std::string> rows;
            for (std::uint32_t y = 0; y < size; ++y)
            {
                std::string row;
                for (std::uint32_t x = 0; x < size; ++x)
                {
                    // Texels are row-major, top row first. Each value becomes one digit, which is
                    // readable only while values stay below 10.
                    row += static_cast<char>('0' + layer[y * size + x]);
                }
                rows.push_back(row);
            }
            return rows;
        }

        TEST(DrawIntoLayer, PlacesTheGlyphTopLeftAndClearsTheRest)
        {
            // Two rows of three texels, stored with a pitch of four.
            const unsigned char pixels[] = {1, 2, 3, 9, 4, 5, 6, 9};
            struct Case
            {
                const char* name;
                GlyphBitmap glyph;
                std::uint32_t size;
                std::vector<std::string> expected;
            };
            // Each glyph is given as width 3, rows 2 and pitch 4, with an advance of 64, one
            // pixel. The padding 9s must never be copied. A negative pitch reverses the row order,
            // and a layer of size 2 keeps only the top-left 2 by 2 texels.
            const Case cases[] = {
                {"rows top down", {3, 2, 4, 0, 0, 64, pixels}, 4, {"1230", "4560", "0000", "0000"}},
                {"rows bottom up", {3, 2, -4, 0, 0, 64, pixels}, 4, {"4560", "1230", "0000", "0000"}},
                {"clipped to the layer", {3, 2, 4, 0, 0, 64, pixels}, 2, {"12", "45"}},
                {"no bitmap", {0, 0, 0, 0, 0, 64, nullptr}, 2, {"00", "00"}},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                // The layer is filled with 7, so any texel the call fails to write would show as 7
                // instead of the expected 0.
                std::vector<unsigned char> layer(c.size * c.size, 7);
                Helpers::DrawIntoLayer(c.glyph, layer, c.size);
                EXPECT_EQ(Rows(layer, c.size), c.expected);
            }
        }

        TEST(DrawIntoLayer, LeavesATooSmallLayerCleared)
        {
            const unsigned char pixels[] = {1, 2, 3, 4};
            std::vector<unsigned char> layer(3, 7);
            // Three texels are fewer than the 2 by 2 that size asks for, so nothing of the glyph
            // is copied and all three texels end up zero.
            Helpers::DrawIntoLayer({2, 2, 2, 0, 0, 64, pixels}, layer, 2);
            EXPECT_EQ(layer, std::vector<unsigned char>(3, 0));
        }
    }
}
