/*
 * Checks TextureScaling. A NeverShrinks upload gets no smaller mip levels and plain linear
 * minification, while MayShrink builds a full chain, and the choice made at a record's first
 * upload governs later updates. Each texture matches the frame's size and is centred on it, so
 * every frame pixel should show exactly one bitmap pixel, each unlike its neighbours.
 */
#include "Graphics/Renderer/TextureRenderer.hpp"

#include "Multimedia/Bitmap.hpp"

#include "RendererFixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        using Multimedia::Bitmap;
        using Tests::Rgba;

        // Every pixel differs from its neighbours, so that a filter that mixed any two shows.
        Rgba PatternAt(int x, int y)
        {
            // Red steps by 7 a column and green by 5 a row, both wrapping at 256, and blue
            // alternates in a chequerboard: (0, 0) is (0, 0, 40) and (1, 0) is (7, 0, 220).
            return Rgba{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                        static_cast<std::uint8_t>((x + y) % 2 == 0 ? 40 : 220), 255};
        }

        // The pattern, rows bottom to top as the frame counts them, in the bitmap's blue,
        // green, red, alpha order; `shift` moves it along the rows.
        Bitmap MakePattern(int width, int height, int shift = 0)
        {
            Bitmap bitmap(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 32);
            std::uint8_t* pixel = bitmap.GetData();
            for (int y = 0; y < height; ++y)
            {
                // The pointer advances 4 bytes a pixel with no gap between rows, so row y starts
                // at byte y × width × 4.
                for (int x = 0; x < width; ++x, pixel += 4)
                {
                    // With shift 3, column 0 takes the colours of pattern column 3.
                    const Rgba colour = PatternAt(x + shift, y);
                    pixel[0] = colour.b;
                    pixel[1] = colour.g;
                    pixel[2] = colour.r;
                    pixel[3] = colour.a;
                }
            }
            return bitmap;
        }
    }

    class TextureScalingTest : public Tests::RendererDrawTest<TextureRenderer>
    {
    protected:
        // A texture of the frame's size, placed over the whole frame.
        TextureId AddFullFrame(const Bitmap& bitmap, TextureScaling scaling)
        {
            const TextureId id = m_renderer.AddBitmap(bitmap, m_context, scaling);
            if (TextureData* texture = m_renderer.GetTextureData(id))
            {
                // AddBitmap has already scaled the identity model to the bitmap's size; moving the
                // translation to the frame's centre makes the quad cover 0 to s_width and 0 to
                // s_height, one texel per frame pixel.
                texture->model[3] = glm::vec4(s_width / 2.0f, s_height / 2.0f, 0.0f, 1.0f);
            }
            return id;
        }

        void ExpectPattern(int shift)
        {
            // The probes hold horizontal and vertical neighbour pairs and the far corner, so
            // sampling that mixed texels or slipped by a pixel changes at least one.
            for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {57, 91}, {58, 91}, {s_width - 1, s_height - 1}})
            {
                EXPECT_EQ(FramePixel(x, y), PatternAt(x + shift, y)) << "at " << x << ", " << y;
            }
        }
    };

    TEST_F(TextureScalingTest, ATextureThatNeverShrinksHasOnlyItsImageAndShowsItPixelForPixel)
    {
        StartRenderer();
        const TextureId id = AddFullFrame(MakePattern(s_width, s_height), TextureScaling::NeverShrinks);
        const TextureData* record = m_renderer.GetTextureData(id);
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->gpuData.mipmapped);
        EXPECT_EQ(TextureLevelParameter(record->gpuData.texture, 1, GL_TEXTURE_WIDTH), 0) << "no smaller level";
        EXPECT_EQ(TextureParameter(record->gpuData.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR) << "complete without the smaller levels";

        DrawFrame();
        ExpectPattern(0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(TextureScalingTest, AnUpdateKeepsTheScalingOfTheFirstUpload)
    {
        StartRenderer();
        const TextureId still = AddFullFrame(MakePattern(s_width, s_height), TextureScaling::NeverShrinks);
        const TextureId shrinking = m_renderer.AddBitmap(MakePattern(64, 64), m_context, TextureScaling::MayShrink);
        // Hidden so that only the full-frame texture is drawn and checked.
        m_renderer.GetTextureData(shrinking)->visible = false;

        // Asked for smaller levels now, the texture made without them stays without.
        ASSERT_TRUE(m_renderer.UpdateBitmap(still, MakePattern(s_width, s_height, 3), m_context,
                                            TextureScaling::MayShrink));
        ASSERT_TRUE(m_renderer.UpdateBitmap(shrinking, MakePattern(64, 64, 3), m_context,
                                            TextureScaling::NeverShrinks));
        EXPECT_EQ(TextureLevelParameter(m_renderer.GetTextureData(still)->gpuData.texture, 1, GL_TEXTURE_WIDTH), 0);
        // 64 >> 6 is 1, so a 1 × 1 level 6 shows the whole chain was rebuilt although NeverShrinks
        // was asked.
        EXPECT_EQ(TextureLevelParameter(m_renderer.GetTextureData(shrinking)->gpuData.texture, 6, GL_TEXTURE_WIDTH), 1)
            << "the full chain, made again";

        DrawFrame();
        // The pattern shifted by 3 shows the update replaced the pixels while keeping the original
        // scaling.
        ExpectPattern(3);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}
