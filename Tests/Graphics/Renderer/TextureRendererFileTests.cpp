/*
 * Tests that TextureRenderer loads textures from files: S3TC-compressed DDS chains, other images
 * through the bitmap path, and files it must refuse with a logged reason. The helpers in the
 * anonymous namespace build DDS bytes in memory, with a 128-byte header and solid-colour 4 x 4
 * blocks per mip level. The fixture writes those bytes under the texture folder, calls Add by bare
 * name while capturing the log, and then checks the GL texture level by level or samples one drawn
 * pixel. Each test calls StartRenderer before any GL query, and the tests that upload compressed
 * data also require the S3TC extension.
 */
#include "Graphics/Renderer/TextureRenderer.hpp"

#include "Graphics/Renderer/DdsFile.hpp"
#include "Multimedia/Bitmap.hpp"
#include "Support/BuildTree.hpp"
#include "Support/TestBitmap.hpp"

#include "RendererFixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace Orvia::Graphics::Renderer
{
    namespace
    {
        using Helpers::MakeFourCC;
        using Tests::Rgba;
        using Tests::s_clear;

        // Block-compression codes matched against the header's fourCC field; DXT2 and lower-case
        // codes are left out so the refusal cases can build them separately.
        constexpr std::uint32_t s_dxt1 = MakeFourCC('D', 'X', 'T', '1');
        constexpr std::uint32_t s_dxt3 = MakeFourCC('D', 'X', 'T', '3');
        constexpr std::uint32_t s_dxt5 = MakeFourCC('D', 'X', 'T', '5');
        // The largest 32-bit value, used as an extreme side or mip count in the refusal and
        // chain-cut cases.
        constexpr std::uint32_t s_all = std::numeric_limits<std::uint32_t>::max();

        // Writes `value` as four little-endian bytes starting at `offset`, for example 124 as 7C
        // 00 00 00; the caller must already have sized `bytes` to hold offset + 4.
        void PutLittleEndian(std::string& bytes, std::size_t offset, std::uint32_t value)
        {
            for (std::size_t i = 0; i < 4; ++i, value >>= 8)
            {
                bytes[offset + i] = static_cast<char>(value & 0xFF);
            }
        }

        // One 4 x 4 block of a single opaque colour, given as 5-6-5 bits.
        std::string SolidBlock(std::uint32_t fourCC, std::uint16_t rgb565)
        {
            // The 5-6-5 colour is stored low byte first, so 0xF800 becomes 00 F8.
            const char low = static_cast<char>(rgb565 & 0xFF);
            const char high = static_cast<char>(rgb565 >> 8);
            // Both end points the same colour, every index 0.
            const std::string colour{low, high, low, high, 0, 0, 0, 0};
            // A DXT1 block is just the 8 colour bytes.
            if (fourCC == s_dxt1)
            {
                return colour;
            }
            if (fourCC == s_dxt3)
            {
                // DXT3 adds 8 bytes of explicit 4-bit alpha, all bits set, so every texel is
                // opaque.
                return std::string(8, '\xFF') + colour;
            }
            // Both alpha end points 255, every index 0.
            return std::string("\xFF\xFF", 2) + std::string(6, '\0') + colour;
        }

        // Bytes per 4 x 4 block: 8 for DXT1, 16 for the DXT3 and DXT5 blocks that SolidBlock
        // prefixes with alpha.
        std::uint32_t BlockBytes(std::uint32_t fourCC)
        {
            return fourCC == s_dxt1 ? 8 : 16;
        }

        // The 128-byte header followed by `data`.
        std::string MakeDds(std::uint32_t width, std::uint32_t height, std::uint32_t mipCount, std::uint32_t fourCC,
                            const std::string& data)
        {
            // Only the magic, header size, height, width, mip count, pixel-format size and fourCC
            // are filled in; every other header byte stays zero.
            std::string bytes(Helpers::s_ddsHeaderSize, '\0');
            bytes.replace(0, 4, "DDS ");
            PutLittleEndian(bytes, 4, 124);
            PutLittleEndian(bytes, 12, height);
            PutLittleEndian(bytes, 16, width);
            PutLittleEndian(bytes, 28, mipCount);
            PutLittleEndian(bytes, 76, 32);
            PutLittleEndian(bytes, 84, fourCC);
            return bytes + data;
        }

        // A whole chain of `levels` levels in one colour, each side halving to at least one
        // pixel, stored as whole blocks.
        std::string SolidChain(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t fourCC,
                               std::uint16_t rgb565)
        {
            std::string data;
            for (std::uint32_t level = 0; level < levels; ++level)
            {
                // Partial blocks round up, so a 2 x 2 or 1 x 1 level still takes one block; a 256
                // x 256 DXT1 base level is 64 * 64 = 4096 blocks, or 32768 bytes.
                const std::uint32_t blocks = (width + 3) / 4 * ((height + 3) / 4);
                for (std::uint32_t i = 0; i < blocks; ++i)
                {
                    data += SolidBlock(fourCC, rgb565);
                }
                // Each side halves on its own and stops at 1, so 16 x 4 runs 8 x 2, 4 x 1, 2 x 1,
                // 1 x 1.
                width = std::max(width / 2, 1u);
                height = std::max(height / 2, 1u);
            }
            return data;
        }

        // Matches the tail of a logged error line; the tests search for it with find, so whatever
        // the logger writes before the bracket does not matter.
        std::string ErrorLine(const std::string& text)
        {
            return "] Error: " + text + "\n";
        }
    }

    // Fixture over the shared draw test for TextureRenderer; its helpers wrap file writing, a
    // logged Add call and a sampled draw.
    class TextureRendererFileTest : public Tests::RendererDrawTest<TextureRenderer>
    {
    protected:
        void WriteTexture(const std::string& name, const std::string& bytes)
        {
            // Writes under the texture folder, so Add can be given the bare file name.
            Tests::WriteFile(TexturePath(name).string(), bytes);
        }

        // Adds the file and hands back what was logged meanwhile.
        TextureId AddFile(const std::string& name, std::string& logged)
        {
            // The capture lives only for the Add call, so the returned text holds just what that
            // call logged.
            Tests::CapturedOutput output;
            const TextureId id = m_renderer.Add(name.c_str(), m_context);
            logged = output.Take();
            return id;
        }

        // The record drawn in the middle of the window at `size` pixels a side.
        Rgba DrawnColour(TextureId id, float size = 64)
        {
            // The default model only scales the quad to the texture's size at the origin; this
            // moves it to (200, 150) and resizes it so the sampled centre pixel falls on the
            // texture.
            m_renderer.GetTextureData(id)->model =
                glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(200, 150, 0)), glm::vec3(size, size, 1));
            DrawFrame();
            return FramePixel(200, 150);
        }

        static bool HasS3tc()
        {
            // Needs the context that StartRenderer makes; a null extension string counts as no
            // S3TC support.
            const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            return extensions != nullptr && std::string(extensions).find("GL_EXT_texture_compression_s3tc") !=
                                                std::string::npos;
        }
    };

    TEST_F(TextureRendererFileTest, ADxt1ChainUploadsEveryLevelAndSizesTheRecord)
    {
        StartRenderer();
        ASSERT_TRUE(HasS3tc()) << "the driver lacks S3TC";
        // 0xF800 sets all five red bits, and nine levels take a 256 x 256 chain down to 1 x 1.
        WriteTexture("red.dds", MakeDds(256, 256, 9, s_dxt1, SolidChain(256, 256, 9, s_dxt1, 0xF800)));

        std::string logged;
        // Ids come from a static counter, so a successful Add must raise it by exactly one.
        const TextureId before = TextureRenderer::s_lastTextureId;
        const TextureId id = AddFile("red.dds", logged);
        EXPECT_EQ(logged, "");
        EXPECT_EQ(id, TextureId(before + 1));
        const TextureData* record = m_renderer.GetTextureData(id);
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->gpuData.texture, 0u);
        EXPECT_EQ(record->gpuData.width, 256u);
        EXPECT_EQ(record->gpuData.height, 256u);
        EXPECT_TRUE(record->visible);
        EXPECT_EQ(record->color, glm::vec4(1.0f));
        EXPECT_EQ(record->model, glm::scale(glm::mat4(1.0f), glm::vec3(256, 256, 1)));

        // Bytes per level: 4096 blocks of 8 at 256 x 256, a quarter as many at each step, and one
        // 8-byte block each for the 4 x 4, 2 x 2 and 1 x 1 tails.
        const std::vector<GLint> expected = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
        for (GLint level = 0; level < GLint(expected.size()); ++level)
        {
            SCOPED_TRACE(level);
            EXPECT_EQ(TextureLevelParameter(record->gpuData.texture, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE),
                      expected[std::size_t(level)]);
            EXPECT_EQ(TextureLevelParameter(record->gpuData.texture, level, GL_TEXTURE_INTERNAL_FORMAT), 0x83F1);
            // The width halves exactly from 256 down to 1 at level 8.
            EXPECT_EQ(TextureLevelParameter(record->gpuData.texture, level, GL_TEXTURE_WIDTH), 256 >> level);
        }
        EXPECT_EQ(DrawnColour(id), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(TextureRendererFileTest, EachS3tcFormatDrawsItsBlocks)
    {
        struct Case
        {
            std::uint32_t fourCC;
            std::uint16_t rgb565;
            Rgba expected;
        };
        // Each colour fills one 5-6-5 channel, or all of them for white, so the sampled pixel
        // shows which format was decoded.
        const Case cases[] = {
            {s_dxt1, 0x07E0, {0, 255, 0, 255}},
            {s_dxt3, 0x001F, {0, 0, 255, 255}},
            {s_dxt5, 0xFFFF, {255, 255, 255, 255}},
        };
        StartRenderer();
        ASSERT_TRUE(HasS3tc()) << "the driver lacks S3TC";
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.fourCC);
            // Every case reuses one file name, which works because each texture is removed before
            // the next case writes the file.
            WriteTexture("solid.dds", MakeDds(8, 8, 4, c.fourCC, SolidChain(8, 8, 4, c.fourCC, c.rgb565)));
            std::string logged;
            const TextureId id = AddFile("solid.dds", logged);
            ASSERT_NE(id, 0u) << logged;
            const GLuint texture = m_renderer.GetTextureData(id)->gpuData.texture;
            EXPECT_EQ(TextureLevelParameter(texture, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE),
                      GLint(4 * BlockBytes(c.fourCC)));
            EXPECT_EQ(DrawnColour(id), c.expected);
            m_renderer.Remove(id);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(TextureRendererFileTest, ChainsAreCutAtOnePixelAndNonSquareTailsKeepWholeBlocks)
    {
        struct Case
        {
            const char* name;
            std::uint32_t width;
            std::uint32_t height;
            std::uint32_t mipCount;
            std::uint32_t storedLevels;
            std::vector<std::pair<GLint, GLint>> sizes;
        };
        // The first case claims every mip level while storing only 4 x 4, 2 x 2 and 1 x 1, so the
        // loader has to end the chain at one pixel instead of trusting the count.
        const Case cases[] = {
            {"a mip count past the chain", 4, 4, s_all, 3, {{4, 4}, {2, 2}, {1, 1}}},
            {"a wide texture", 16, 4, 5, 5, {{16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
            {"a tall texture", 2, 8, 4, 4, {{2, 8}, {1, 4}, {1, 2}, {1, 1}}},
        };
        StartRenderer();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            WriteTexture("chain.dds", MakeDds(c.width, c.height, c.mipCount, s_dxt1,
                                              SolidChain(c.width, c.height, c.storedLevels, s_dxt1, 0xF800)));
            std::string logged;
            const TextureId id = AddFile("chain.dds", logged);
            ASSERT_NE(id, 0u) << logged;
            const GLuint texture = m_renderer.GetTextureData(id)->gpuData.texture;
            for (std::size_t level = 0; level < c.sizes.size(); ++level)
            {
                SCOPED_TRACE(level);
                EXPECT_EQ(TextureLevelParameter(texture, GLint(level), GL_TEXTURE_WIDTH), c.sizes[level].first);
                EXPECT_EQ(TextureLevelParameter(texture, GLint(level), GL_TEXTURE_HEIGHT), c.sizes[level].second);
            }
            // A level past the last stored one must report width 0, meaning no image was uploaded
            // there.
            EXPECT_EQ(TextureLevelParameter(texture, GLint(c.sizes.size()), GL_TEXTURE_WIDTH), 0);
            // With every level down to 1 x 1 the texture is complete and samples.
            EXPECT_EQ(DrawnColour(id), (Rgba{255, 0, 0, 255}));
            m_renderer.Remove(id);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(TextureRendererFileTest, AMipCountOfZeroMakesATextureWithoutLevels)
    {
        StartRenderer();
        // With a mip count of 0 no block data is needed, yet the texture object and the record's
        // sides must still be made.
        WriteTexture("empty.dds", MakeDds(256, 256, 0, s_dxt1, ""));
        std::string logged;
        const TextureId id = AddFile("empty.dds", logged);
        ASSERT_NE(id, 0u) << logged;
        const TextureData* record = m_renderer.GetTextureData(id);
        EXPECT_NE(record->gpuData.texture, 0u);
        EXPECT_EQ(record->gpuData.width, 256u);
        EXPECT_EQ(record->gpuData.height, 256u);
        // Level 0 has no image, so GL reports its width as 0.
        EXPECT_EQ(TextureLevelParameter(record->gpuData.texture, 0, GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // Files from outside: none of them may crash, leave a record or take an id.
    TEST_F(TextureRendererFileTest, BadFilesAreRefusedWithTheirReason)
    {
        struct Case
        {
            const char* name;
            const char* file;
            std::string bytes;
            // Empty: the path's line.
            std::string logged;
        };
        // The full 256 x 256 nine-level DXT1 chain, 43704 bytes, cut down in several cases below.
        const std::string red = SolidChain(256, 256, 9, s_dxt1, 0xF800);
        std::string wrongMagic = MakeDds(4, 4, 1, s_dxt1, SolidBlock(s_dxt1, 0));
        // Turns the trailing space of the "DDS " magic into a zero byte.
        wrongMagic[3] = '\0';
        // The last four cases are not taken as DDS, even the upper-case .DDS file, so they fail on
        // the bitmap path and log the path line.
        const Case cases[] = {
            {"an empty file", "empty.dds", "", "Not a valid dds file."},
            {"127 bytes with the magic", "short.dds", MakeDds(4, 4, 1, s_dxt1, "").substr(0, 127),
             "Not a valid dds file."},
            {"a wrong magic", "magic.dds", wrongMagic, "Not a valid dds file."},
            {"a PNG named .dds", "picture.dds", "\x89PNG\r\n\x1a\n" + std::string(200, 'x'), "Not a valid dds file."},
            {"code DXT2", "dxt2.dds", MakeDds(4, 4, 1, MakeFourCC('D', 'X', 'T', '2'), SolidBlock(s_dxt5, 0)),
             "Not a valid dds format."},
            {"no code", "nocode.dds", MakeDds(4, 4, 1, 0, SolidBlock(s_dxt1, 0)), "Not a valid dds format."},
            {"lower-case code", "lower.dds", MakeDds(4, 4, 1, MakeFourCC('d', 'x', 't', '1'), SolidBlock(s_dxt1, 0)),
             "Not a valid dds format."},
            {"no image data", "nodata.dds", MakeDds(4, 4, 1, s_dxt1, ""), "Not a valid dds file."},
            {"a base level one byte short", "cut.dds", MakeDds(256, 256, 1, s_dxt1, red.substr(0, 32767)),
             "Not a valid dds file."},
            {"a mip chain one byte short", "chain.dds", MakeDds(256, 256, 9, s_dxt1, red.substr(0, red.size() - 1)),
             "Not a valid dds file."},
            {"a chain claimed past the data", "claims.dds", MakeDds(256, 256, 9, s_dxt1, red.substr(0, 32768)),
             "Not a valid dds file."},
            {"the largest sides", "huge.dds", MakeDds(s_all, s_all, 1, s_dxt5, red), "Not a valid dds file."},
            {"the largest sides and mip count", "hugechain.dds", MakeDds(s_all, s_all, s_all, s_dxt1, red),
             "Not a valid dds file."},
            {"a DDS file under an upper-case extension", "Logo.DDS",
             MakeDds(4, 4, 1, s_dxt1, SolidBlock(s_dxt1, 0)), ""},
            {"a file that is no image", "notes.txt", "hello", ""},
            {"a broken PNG file", "broken.png", "\x89PNG\r\n\x1a\n" + std::string(40, '\0'), ""},
            {"a BMP header without pixels", "cut.bmp", "BM" + std::string(60, '\0'), ""},
        };
        StartRenderer();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            WriteTexture(c.file, c.bytes);
            // A refused file must not use up an id.
            const TextureId before = TextureRenderer::s_lastTextureId;
            std::string logged;
            EXPECT_EQ(AddFile(c.file, logged), 0u);
            const std::string expected = c.logged.empty()
                                             ? "Failed to load file: \"" + TexturePath(c.file).string() + "\""
                                             : c.logged;
            EXPECT_NE(logged.find(ErrorLine(expected)), std::string::npos) << logged;
            EXPECT_EQ(TextureRenderer::s_lastTextureId, before);
        }
        // After every refusal only the clear colour may be drawn, which shows that no record was
        // left behind.
        DrawFrame();
        EXPECT_EQ(FramePixel(200, 150), s_clear);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    // A side the driver cannot hold would make GL refuse the upload and leave a texture without
    // an image; a side of 65536 would not even fit the record. The largest side it holds loads.
    TEST_F(TextureRendererFileTest, SidesBeyondTheLargestTextureAreRefused)
    {
        StartRenderer();
        ASSERT_TRUE(HasS3tc()) << "the driver lacks S3TC";
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        ASSERT_GT(largest, 0);
        const auto side = static_cast<std::uint32_t>(largest);
        // One side 4 past the driver's largest, then 65536, each paired with a 4-pixel side so the
        // data stays small.
        for (const auto& [width, height] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                 {side + 4, 4}, {4, side + 4}, {65536, 4}, {4, 65536}})
        {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            WriteTexture("large.dds", MakeDds(width, height, 1, s_dxt1, SolidChain(width, height, 1, s_dxt1, 0xF800)));
            const TextureId before = TextureRenderer::s_lastTextureId;
            std::string logged;
            EXPECT_EQ(AddFile("large.dds", logged), 0u);
            EXPECT_NE(logged.find(ErrorLine("Not a valid dds file.")), std::string::npos) << logged;
            EXPECT_EQ(TextureRenderer::s_lastTextureId, before);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }

        // The driver's own largest side, which must load with its width kept in the record and in
        // GL.
        WriteTexture("widest.dds", MakeDds(side, 4, 1, s_dxt1, SolidChain(side, 4, 1, s_dxt1, 0xF800)));
        std::string logged;
        const TextureId id = AddFile("widest.dds", logged);
        ASSERT_NE(id, 0u) << logged;
        const TextureData* record = m_renderer.GetTextureData(id);
        EXPECT_EQ(record->gpuData.width, side);
        EXPECT_EQ(TextureLevelParameter(record->gpuData.texture, 0, GL_TEXTURE_WIDTH), largest);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    TEST_F(TextureRendererFileTest, MissingFilesAndFoldersAreReportedByPath)
    {
        StartRenderer();
        // A directory named like a DDS file has to be refused with the same path message as a
        // missing file.
        std::filesystem::create_directories(TexturePath("folder.dds"));
        for (const char* name : {"absent.dds", "folder.dds", "absent.png"})
        {
            SCOPED_TRACE(name);
            std::string logged;
            EXPECT_EQ(AddFile(name, logged), 0u);
            EXPECT_NE(logged.find(ErrorLine("Failed to load file: \"" + TexturePath(name).string() + "\"")),
                      std::string::npos)
                << logged;
        }
    }

    TEST_F(TextureRendererFileTest, AFileTooLargeToHoldCannotBeOpened)
    {
        // The sanitizer skip comes before the file is made, so nothing is left to remove.
        if (Orvia::Tests::RunsUnderSanitizers())
        {
            GTEST_SKIP() << "the address sanitizer ends the process on an allocation this large";
        }
        // Sparse on a memory file system, which allows files beyond the 128 TiB that a process
        // can address: no allocator can hold it, whatever its overcommit policy.
        const std::filesystem::path huge = "/dev/shm/orvia-texture-" + std::to_string(getpid()) + ".dds";
        // Holds a reference to `huge`, which is declared first and so outlives it; removal runs on
        // every exit, including the skip after a failed resize.
        struct Remover
        {
            const std::filesystem::path& path;
            ~Remover() { std::filesystem::remove(path); }
        } remover{huge};
        std::error_code error;
        Tests::WriteFile(huge.string(), MakeDds(4, 4, 1, s_dxt1, SolidBlock(s_dxt1, 0)));
        // 200 shifted left by 40 bytes is 200 TiB, beyond the 128 TiB a process can address.
        std::filesystem::resize_file(huge, std::uintmax_t{200} << 40, error);
        if (error)
        {
            GTEST_SKIP() << "no memory file system for a sparse file: " << error.message();
        }
        StartRenderer();
        // The texture folder gets only a link, so the sparse file stays on the memory file system.
        std::filesystem::create_symlink(huge, TexturePath("huge.dds"));

        std::string logged;
        EXPECT_EQ(AddFile("huge.dds", logged), 0u);
        EXPECT_NE(logged.find(ErrorLine("Can't open texture: \"" + TexturePath("huge.dds").string() + "\"")),
                  std::string::npos)
            << logged;
    }

    TEST_F(TextureRendererFileTest, OtherFilesAreLoadedAsBitmaps)
    {
        StartRenderer();
        // Pixel bytes are in blue, green, red, alpha order, so the first pixel is red and the
        // second blue.
        const Multimedia::Bitmap bitmap = Tests::MakeBitmap(2, 1, 32, {0, 0, 255, 255, 255, 0, 0, 255});  // red, blue
        ASSERT_TRUE(bitmap.SaveAsPng(TexturePath("logo.png")));
        ASSERT_TRUE(bitmap.SaveToFile(TexturePath("logo.bmp")));

        for (const char* name : {"logo.png", "logo.bmp"})
        {
            SCOPED_TRACE(name);
            std::string logged;
            const TextureId id = AddFile(name, logged);
            ASSERT_NE(id, 0u) << logged;
            const TextureData* record = m_renderer.GetTextureData(id);
            EXPECT_EQ(record->gpuData.width, 2u);
            EXPECT_EQ(record->gpuData.height, 1u);
            // As with DDS files, the default model scales the quad to the image's 2 x 1 size.
            EXPECT_EQ(record->model, glm::scale(glm::mat4(1.0f), glm::vec3(2, 1, 1)));
            m_renderer.GetTextureData(id)->model =
                glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(200, 150, 0)), glm::vec3(100, 100, 1));
            DrawFrame();
            // With a 100-pixel side centred on x = 200, x = 170 falls in the left texel and x =
            // 230 in the right one.
            EXPECT_EQ(FramePixel(170, 150), (Rgba{255, 0, 0, 255}));
            EXPECT_EQ(FramePixel(230, 150), (Rgba{0, 0, 255, 255}));
            m_renderer.Remove(id);
        }
    }
}
