#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <png.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    // A PNG image as the file holds it, written straight through libpng so that the
    // reader under test meets every colour type and depth.
    struct PngTestImage
    {
        png_uint_32 width = 1;
        png_uint_32 height = 1;
        int colorType = PNG_COLOR_TYPE_RGB;
        int bitDepth = 8;
        // The packed rows, top first, 16-bit samples big-endian.
        std::vector<std::uint8_t> rows;
        std::vector<png_color> palette;
        // tRNS: one alpha per palette entry, or one transparent colour for grey and RGB.
        std::vector<std::uint8_t> paletteAlpha;
        std::optional<png_color_16> transparentColor;
        bool interlaced = false;
        // Text of all three kinds and a suggested palette before the image data: chunks that
        // say nothing about the pixels.
        bool annotated = false;
    };

    namespace Detail
    {
        inline void SetAnnotations(png_structp png, png_infop info)
        {
            static char key[] = "Comment";
            static char plain[] = "plain text";
            static char compressed[] = "compressed text, compressed text, compressed text";
            static char international[] = "international text";
            static char language[] = "en";
            png_text texts[3]{};
            texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
            texts[0].key = key;
            texts[0].text = plain;
            texts[1].compression = PNG_TEXT_COMPRESSION_zTXt;
            texts[1].key = key;
            texts[1].text = compressed;
            texts[2].compression = PNG_ITXT_COMPRESSION_NONE;
            texts[2].key = key;
            texts[2].text = international;
            texts[2].lang = language;
            png_set_text(png, info, texts, 3);
            static char paletteName[] = "suggested";
            static png_sPLT_entry entries[2] = {{1, 2, 3, 255, 10}, {4, 5, 6, 255, 20}};
            png_sPLT_t palette{paletteName, 8, entries, 2};
            png_set_sPLT(png, info, &palette, 1);
        }

        inline bool WritePngImage(png_structp png, png_infop info, std::FILE* file, const PngTestImage& image,
                                  png_bytepp rowPointers)
        {
            if (setjmp(png_jmpbuf(png)) != 0)
            {
                return false;
            }
            png_init_io(png, file);
            png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
                         image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            if (!image.palette.empty())
            {
                png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
            }
            if (!image.paletteAlpha.empty() || image.transparentColor)
            {
                png_color_16 color = image.transparentColor.value_or(png_color_16{});
                png_set_tRNS(png, info, image.paletteAlpha.empty() ? nullptr : image.paletteAlpha.data(),
                             static_cast<int>(image.paletteAlpha.size()), image.transparentColor ? &color : nullptr);
            }
            if (image.annotated)
            {
                SetAnnotations(png, info);
            }
            png_write_info(png, info);
            if (image.interlaced)
            {
                png_set_interlace_handling(png);
            }
            png_write_image(png, rowPointers);
            png_write_end(png, nullptr);
            return true;
        }
    }

    namespace Detail
    {
        inline bool WriteBlackRows(png_structp png, png_infop info, std::FILE* file, png_uint_32 width,
                                   png_uint_32 height, bool truncated)
        {
            if (setjmp(png_jmpbuf(png)) != 0)
            {
                return false;
            }
            png_init_io(png, file);
            png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            if (truncated)
            {
                return true;
            }
            const std::vector<std::uint8_t> row((width + 7) / 8, 0);
            for (png_uint_32 index = 0; index < height; ++index)
            {
                png_write_row(png, row.data());
            }
            png_write_end(png, nullptr);
            return true;
        }
    }

    // A black grey 1-bit PNG of any size, written a row at a time: a few bytes per row in the
    // file, four in a bitmap. A truncated file ends early in its first image data chunk: 62
    // bytes that a reader takes for the start of the whole image.
    inline void WriteBlackPngTestFile(const std::string& path, png_uint_32 width, png_uint_32 height,
                                      bool truncated = false)
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
        {
            throw std::runtime_error("cannot create " + path);
        }
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        bool written = Detail::WriteBlackRows(png, info, file, width, height, truncated);
        png_destroy_write_struct(&png, &info);
        if (truncated)
        {
            // An image data chunk that claims 8 KiB and holds the start of a zlib stream.
            const std::uint8_t start[] = {0, 0, 0x20, 0, 'I', 'D', 'A', 'T', 0x78, 0x01, 0x62, 0x60, 0x18,
                                          0,  0, 0,    0, 0,   0,   0,   0,   0,    0,    0,    0,    0, 0, 0, 0};
            written = written && std::fwrite(start, 1, sizeof(start), file) == sizeof(start);
        }
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed)
        {
            throw std::runtime_error("cannot write " + path);
        }
    }

    inline void WritePngTestFile(const std::string& path, const PngTestImage& image)
    {
        const std::size_t rowBytes = image.rows.size() / image.height;
        std::vector<png_bytep> rowPointers(image.height);
        std::vector<std::uint8_t> rows = image.rows;
        for (std::size_t i = 0; i < rowPointers.size(); ++i)
        {
            rowPointers[i] = rows.data() + i * rowBytes;
        }
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
        {
            throw std::runtime_error("cannot create " + path);
        }
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        const bool written = Detail::WritePngImage(png, info, file, image, rowPointers.data());
        png_destroy_write_struct(&png, &info);
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed)
        {
            throw std::runtime_error("cannot write " + path);
        }
    }

    // A PNG of 41 bytes: the signature, the header of a 1 x 1 image, then the length and type
    // of a chunk of `type` ("tEXt", for one) that claims 0x7FFFFFFF bytes, where the file ends.
    inline void WriteChunkClaimPngTestFile(const std::string& path, const char* type)
    {
        PngTestImage image;
        image.rows = {0, 0, 0};
        WritePngTestFile(path, image);
        constexpr std::uintmax_t signatureAndHeader = 8 + 25;
        std::filesystem::resize_file(path, signatureAndHeader);
        std::FILE* file = std::fopen(path.c_str(), "ab");
        if (file == nullptr)
        {
            throw std::runtime_error("cannot append to " + path);
        }
        const std::uint8_t claim[8] = {0x7F, 0xFF, 0xFF, 0xFF, std::uint8_t(type[0]), std::uint8_t(type[1]),
                                       std::uint8_t(type[2]), std::uint8_t(type[3])};
        const bool written = std::fwrite(claim, 1, sizeof(claim), file) == sizeof(claim);
        if (std::fclose(file) != 0 || !written)
        {
            throw std::runtime_error("cannot write " + path);
        }
    }
}
