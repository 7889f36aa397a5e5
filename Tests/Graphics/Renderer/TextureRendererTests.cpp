/*
 * Drives TextureRenderer through each stage of a record's life and checks the GL state and drawn
 * pixels left at each step. Add makes a record with an identity model and no texture. UpdateBitmap
 * uploads a bitmap into a record, and AddBitmap does both. Render draws only visible records that
 * hold a texture. Remove and Clear take records out of the list at once but leave their textures
 * for the next Render or Destroy to delete. The fixture's tests call StartRenderer before
 * uploading and read results through DrawFrame and FramePixel, whose y counts up from the frame's
 * bottom.
 */
#include "Graphics/Renderer/TextureRenderer.hpp"

#include "Multimedia/Bitmap.hpp"
#include "Support/TestBitmap.hpp"

#include "RendererFixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        using Multimedia::Bitmap;
        using Tests::Rgba;
        using Tests::s_blue;
        using Tests::s_clear;
        using Tests::s_green;
        using Tests::s_red;
        using Tests::s_white;

        // A bitmap whose pixels are `colours`, rows top to bottom, written in the bitmap's
        // blue-green-red(-alpha) order with the given alpha byte.
        Bitmap MakeBitmap(std::uint16_t width, std::uint16_t height, std::uint8_t bitsPerPixel,
                          const std::vector<Rgba>& colours, std::uint8_t alpha = 0xFF)
        {
            // Colours repeat in reading order: pixel (x, y) takes entry (y × width + x) mod the
            // count. One colour fills the whole bitmap, four colours on a 2 × 2 bitmap give each
            // pixel its own, and two colours on a 3-wide bitmap start the second row on the other
            // colour.
            return Tests::MakeBitmapOfColours(
                width, height, bitsPerPixel,
                [&](int x, int y) { return colours[(std::size_t(y) * width + x) % colours.size()]; }, alpha);
        }

        glm::mat4 Place(float x, float y, float width, float height)
        {
            // Translates, then scales, so the renderer's unit quad, which spans half a unit each
            // way from its origin, is centred on (x, y) and covers width by height.
            return glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 0)), glm::vec3(width, height, 1));
        }
    }

    TEST(TextureRendererListTest, UploadsNeedAKnownRecordAndAValidInterface)
    {
        // A default-constructed context was never initialised, so every call given it must leave
        // GL alone.
        const OpenGl::GLContext invalid;
        TextureRenderer renderer;
        const Bitmap bitmap = MakeBitmap(2, 2, 32, {s_red});
        // Add returns the newest id, so one past it names no record and the upload is refused.
        EXPECT_FALSE(renderer.UpdateBitmap(renderer.Add() + 1, bitmap, invalid));

        const TextureId id = renderer.AddBitmap(bitmap, invalid);
        ASSERT_NE(renderer.GetTextureData(id), nullptr) << "the record is made without the upload";
        // The upload was skipped, so the record keeps the empty GPU data and the unscaled identity
        // model of a fresh Add.
        EXPECT_EQ(renderer.GetTextureData(id)->gpuData.texture, 0u);
        EXPECT_EQ(renderer.GetTextureData(id)->gpuData.width, 0u);
        EXPECT_EQ(renderer.GetTextureData(id)->model, glm::mat4(1.0f));

        // Neither makes a GL call on a context that was never initialised.
        renderer.Render(invalid);
        renderer.Destroy(invalid);
        // Destroy drops the records even though it can make no GL call.
        EXPECT_EQ(renderer.GetTextureData(id), nullptr);
    }

    // Each record gets its placement before its first upload, so that upload keeps the given size
    // instead of scaling the model to the bitmap's pixels.
    class TextureRendererTest : public Tests::RendererDrawTest<TextureRenderer>
    {
    protected:
        // A record placed at (x, y) with the given size before its first upload.
        TextureId AddPlaced(const Bitmap& bitmap, float x, float y, float width, float height)
        {
            const TextureId id = m_renderer.Add();
            m_renderer.GetTextureData(id)->model = Place(x, y, width, height);
            EXPECT_TRUE(m_renderer.UpdateBitmap(id, bitmap, m_context));
            return id;
        }
    };

    TEST_F(TextureRendererTest, TheFirstUploadSizesTheRecordAndScalesAnUnscaledModelToOneUnitPerPixel)
    {
        StartRenderer();
        const TextureId id = m_renderer.AddBitmap(MakeBitmap(1920, 1080, 32, {s_red}), m_context);
        const TextureData* record = m_renderer.GetTextureData(id);
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->gpuData.texture, 0u);
        EXPECT_EQ(record->gpuData.width, 1920u);
        EXPECT_EQ(record->gpuData.height, 1080u);
        glm::mat4 scaled(1.0f);
        scaled[0][0] = 1920.0f;
        scaled[1][1] = 1080.0f;
        EXPECT_EQ(record->model, scaled);
        // A 32-bit bitmap is still stored as GL_RGB, so its alpha byte is dropped; shrinking is
        // filtered across mip levels, while enlarging picks the nearest texel.
        EXPECT_EQ(TextureLevelParameter(record->gpuData.texture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
        EXPECT_EQ(TextureParameter(record->gpuData.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(TextureParameter(record->gpuData.texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        // Level 10 of a full chain is 1 × 1 because 1920 and 1080 shifted right by 10 both give 1.
        EXPECT_EQ(TextureLevelParameter(record->gpuData.texture, 10, GL_TEXTURE_WIDTH), 1) << "a full mip chain";
        EXPECT_EQ(TextureLevelParameter(record->gpuData.texture, 10, GL_TEXTURE_HEIGHT), 1);

        // The quad spans +-960 by +-540 around the model's origin: the whole window.
        DrawFrame();
        EXPECT_EQ(FramePixel(0, 0), s_red);
        EXPECT_EQ(FramePixel(399, 299), s_red);

        // Only the x and y axes count: a moved or rotated unit model is still unscaled.
        const TextureId turned = m_renderer.Add();
        m_renderer.GetTextureData(turned)->model =
            glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(5, 6, 0)), 0.5f, glm::vec3(0, 0, 1));
        const glm::mat4 before = m_renderer.GetTextureData(turned)->model;
        ASSERT_TRUE(m_renderer.UpdateBitmap(turned, MakeBitmap(4, 2, 24, {s_red}), m_context));
        const glm::mat4& after = m_renderer.GetTextureData(turned)->model;
        // Each axis column is multiplied by the bitmap's size, 4 wide and 2 high, so the rotation
        // survives and the translation column stays (5, 6, 0, 1).
        EXPECT_EQ(after[0], before[0] * 4.0f);
        EXPECT_EQ(after[1], before[1] * 2.0f);
        EXPECT_EQ(after[3], before[3]);
    }

    TEST_F(TextureRendererTest, AModelScaledBeforeTheFirstUploadIsKept)
    {
        StartRenderer();
        const TextureId id = AddPlaced(MakeBitmap(2, 2, 32, {s_green}), 200, 150, 100, 50);
        EXPECT_EQ(m_renderer.GetTextureData(id)->model, Place(200, 150, 100, 50));
        DrawFrame();
        // Place(200, 150, 100, 50) covers x 150 to 250 and y 125 to 175; each probe lies a pixel
        // or two inside or outside one of those edges.
        EXPECT_EQ(FramePixel(151, 126), s_green);
        EXPECT_EQ(FramePixel(248, 173), s_green);
        EXPECT_EQ(FramePixel(148, 150), s_clear);
        EXPECT_EQ(FramePixel(200, 176), s_clear);
    }

    TEST_F(TextureRendererTest, TheImagesFirstRowLiesAtTheBottomAndEnlargedPixelsStaySharp)
    {
        StartRenderer();
        // Rows top to bottom in memory: red, green; then blue, white.
        AddPlaced(MakeBitmap(2, 2, 32, {s_red, s_green, s_blue, s_white}), 200, 150, 200, 200);
        // The quad covers 100 to 300 both ways, so each texel is a 100-pixel square: memory's
        // first row (red, green) fills y 50 to 150 and its second row (blue, white) fills y 150 to
        // 250.
        DrawFrame();
        EXPECT_EQ(FramePixel(101, 51), s_red);
        // (199, 149) is the red square's last pixel, touching both green and blue, so only nearest
        // magnification returns pure red there.
        EXPECT_EQ(FramePixel(199, 149), s_red) << "no blending across the texel edge";
        EXPECT_EQ(FramePixel(201, 51), s_green);
        EXPECT_EQ(FramePixel(101, 151), s_blue);
        EXPECT_EQ(FramePixel(298, 248), s_white);
    }

    TEST_F(TextureRendererTest, BitmapsOfBothDepthsShowOpaqueInTheirChannelOrder)
    {
        struct Case
        {
            const char* name;
            std::uint8_t bitsPerPixel;
            std::uint8_t alpha;
        };
        // The transparent case is drawn opaque because the texture holds no alpha channel; the
        // 24-bit case has 9-byte rows, so a second row read at the wrong offset would show the
        // wrong colours.
        const Case cases[] = {
            {"32 bits, opaque", 32, 0xFF},
            {"32 bits, transparent: the alpha is not kept", 32, 0x00},
            {"24 bits, an odd width: rows without padding", 24, 0xFF},
        };
        StartRenderer();
        const Rgba orange{255, 128, 0, 255};
        const Rgba violet{64, 0, 192, 255};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Three columns of orange, violet, orange; the second row starts mid-pattern.
            const TextureId id =
                AddPlaced(MakeBitmap(3, 2, c.bitsPerPixel, {orange, violet}, c.alpha), 150, 150, 300, 200);
            // The quad covers x 0 to 300 and y 50 to 250: three 100-pixel columns over two
            // 100-pixel rows, so y 60 samples the first memory row and y 160 the second.
            DrawFrame();
            EXPECT_EQ(FramePixel(10, 60), orange);
            EXPECT_EQ(FramePixel(150, 60), violet);
            EXPECT_EQ(FramePixel(290, 60), orange);
            EXPECT_EQ(FramePixel(10, 160), violet) << "the second row";
            EXPECT_EQ(FramePixel(150, 160), orange);
            // Every case is placed at the same spot, so removing each record leaves the next
            // case's record as the only one drawn.
            m_renderer.Remove(id);
        }
        // Read once after all cases, since a GL error flag stays set until glGetError reads it.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(TextureRendererTest, TheColourTintsTheTexture)
    {
        StartRenderer();
        const TextureId id = AddPlaced(MakeBitmap(1, 1, 32, {s_white}), 200, 150, 100, 100);
        // The colour multiplies the sampled texel: white times 0.5 gives 127.5, hence the
        // tolerance of one, and the alpha of 1 keeps the pixel opaque.
        m_renderer.GetTextureData(id)->color = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
        DrawFrame();
        const Rgba grey = FramePixel(200, 150);
        EXPECT_NEAR(grey.r, 128, 1);
        EXPECT_NEAR(grey.g, 128, 1);
        EXPECT_NEAR(grey.b, 128, 1);
        EXPECT_EQ(grey.a, 255);

        // Zero red and blue remove those channels from the white texel, leaving pure green.
        m_renderer.GetTextureData(id)->color = glm::vec4(0.0f, 1.0f, 0.0f, 1.0f);
        DrawFrame();
        EXPECT_EQ(FramePixel(200, 150), s_green);
    }

    TEST_F(TextureRendererTest, ASameSizedUpdateReplacesThePixelsAndTheMipmaps)
    {
        StartRenderer();
        const TextureId id = AddPlaced(MakeBitmap(64, 64, 32, {s_red}), 200, 150, 64, 64);
        const GLuint texture = m_renderer.GetTextureData(id)->gpuData.texture;
        DrawFrame();
        EXPECT_EQ(FramePixel(200, 150), s_red);

        ASSERT_TRUE(m_renderer.UpdateBitmap(id, MakeBitmap(64, 64, 32, {s_blue}), m_context));
        // A same-sized update writes into the existing texture and leaves the already placed model
        // alone.
        EXPECT_EQ(m_renderer.GetTextureData(id)->gpuData.texture, texture) << "the texture is reused";
        EXPECT_EQ(m_renderer.GetTextureData(id)->model, Place(200, 150, 64, 64));
        // Drawn at a sixteenth of its size, the texture is sampled from its smaller levels.
        m_renderer.GetTextureData(id)->model = Place(50, 50, 4, 4);
        DrawFrame();
        EXPECT_EQ(FramePixel(50, 50), s_blue);
        // The old placement is now empty, so only the moved quad is drawn.
        EXPECT_EQ(FramePixel(200, 150), s_clear);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(TextureRendererTest, AnUpdateOfAnotherSizeEndsTheProcess)
    {
        StartRenderer();
        const TextureId id = m_renderer.AddBitmap(MakeBitmap(4, 4, 32, {s_red}), m_context);
        // A size mismatch fails the assertion inside UpdateBitmap and ends the process;
        // EXPECT_DEATH runs the call in a child process and matches the assertion's expression and
        // message.
        EXPECT_DEATH(m_renderer.UpdateBitmap(id, MakeBitmap(4, 5, 32, {s_red}), m_context),
                     Tests::AssertionPattern("texture->gpuData.width == bitmap.GetWidth() && "
                                             "texture->gpuData.height == bitmap.GetHeight()",
                                             "Update bitmap size doesn't match!"));
    }

    TEST_F(TextureRendererTest, BitmapsWithoutWholeColourPixelsAreNotUploaded)
    {
        StartRenderer();
        struct Case
        {
            const char* name;
            Bitmap bitmap;
        };
        // None of these has 24 or 32 bits per pixel with at least one row, so each upload must be
        // refused.
        Case cases[] = {
            {"16 bits", Bitmap(8, 8, 16)},
            {"8 bits", Bitmap(8, 8, 8)},
            {"empty", Bitmap()},
            {"no rows", Bitmap(8, 0, 32)},
        };
        for (Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Only a bitmap that has a buffer is filled; the empty bitmap is skipped.
            if (c.bitmap.GetData() != nullptr)
            {
                std::memset(c.bitmap.GetData(), 0x7F, c.bitmap.GetSize());
            }
            const TextureId id = m_renderer.Add();
            EXPECT_FALSE(m_renderer.UpdateBitmap(id, c.bitmap, m_context));
            const TextureData* record = m_renderer.GetTextureData(id);
            // A refused upload leaves the record as Add made it: no texture, no size and an
            // unscaled model.
            EXPECT_EQ(record->gpuData.texture, 0u);
            EXPECT_EQ(record->gpuData.width, 0u);
            EXPECT_EQ(record->model, glm::mat4(1.0f));
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(TextureRendererTest, HiddenRecordsAndRecordsWithoutATextureAreSkipped)
    {
        StartRenderer();
        const TextureId empty = m_renderer.Add();
        // This record is placed but has no texture, so Render skips it and (100, 100) stays clear.
        m_renderer.GetTextureData(empty)->model = Place(100, 100, 50, 50);
        const TextureId hidden = AddPlaced(MakeBitmap(1, 1, 32, {s_red}), 300, 100, 50, 50);
        m_renderer.GetTextureData(hidden)->visible = false;
        DrawFrame();
        EXPECT_EQ(FramePixel(100, 100), s_clear);
        EXPECT_EQ(FramePixel(300, 100), s_clear);

        // Visibility is read on every frame, so showing the record again draws it without a new
        // upload.
        m_renderer.GetTextureData(hidden)->visible = true;
        DrawFrame();
        EXPECT_EQ(FramePixel(300, 100), s_red);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(TextureRendererTest, RemovedTexturesAreDeletedAtTheNextRender)
    {
        StartRenderer();
        const TextureId kept = AddPlaced(MakeBitmap(1, 1, 32, {s_green}), 100, 100, 50, 50);
        const TextureId removed = AddPlaced(MakeBitmap(1, 1, 32, {s_red}), 300, 100, 50, 50);
        const GLuint texture = m_renderer.GetTextureData(removed)->gpuData.texture;

        // The record leaves the list at once while its texture is queued; the next DrawFrame
        // deletes the texture and stops drawing it, and the other record is untouched.
        ASSERT_TRUE(m_renderer.Remove(removed));
        EXPECT_EQ(m_renderer.GetTextureData(removed), nullptr);
        EXPECT_TRUE(glIsTexture(texture)) << "deletion waits for the GL thread";
        DrawFrame();
        EXPECT_FALSE(glIsTexture(texture));
        EXPECT_EQ(FramePixel(300, 100), s_clear);
        EXPECT_EQ(FramePixel(100, 100), s_green);
        ASSERT_NE(m_renderer.GetTextureData(kept), nullptr);
    }

    TEST_F(TextureRendererTest, DestroyDeletesQueuedAndListedTexturesAndTheQuad)
    {
        StartRenderer();
        const TextureId cleared = AddPlaced(MakeBitmap(1, 1, 32, {s_red}), 100, 100, 50, 50);
        const GLuint clearedTexture = m_renderer.GetTextureData(cleared)->gpuData.texture;
        // Clear empties the list but only queues this texture, which still exists until Destroy.
        m_renderer.Clear();
        const TextureId listed = AddPlaced(MakeBitmap(1, 1, 32, {s_red}), 100, 100, 50, 50);
        const GLuint listedTexture = m_renderer.GetTextureData(listed)->gpuData.texture;
        EXPECT_TRUE(glIsTexture(clearedTexture));

        // Destroy deletes both the texture that Clear queued and the one still listed, and drops
        // the listed record.
        m_renderer.Destroy(m_context);
        EXPECT_FALSE(glIsTexture(clearedTexture));
        EXPECT_FALSE(glIsTexture(listedTexture));
        EXPECT_EQ(m_renderer.GetTextureData(listed), nullptr);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}
