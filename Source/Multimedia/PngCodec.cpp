#include "Multimedia/PngCodec.hpp"

#include "Multimedia/Bitmap.hpp"
#include "Multimedia/ImageLimits.hpp"
#include "System/Log/Log.hpp"

#include <csetjmp>
#include <png.h>
#include <vector>

ORVIA_LOG_CONTEXT(System);

// libpng reports errors by longjmp back to the setjmp of the function that called it. The
// functions holding a setjmp below therefore have only trivially destructible locals, and
// everything that must be released is owned by their callers.
namespace Orvia::Multimedia::Helpers
{
    namespace
    {
        struct PngReader
        {
            png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png ? png_create_info_struct(png) : nullptr;

            PngReader() = default;
            PngReader(const PngReader&) = delete;
            PngReader& operator=(const PngReader&) = delete;
            ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
        };

        struct PngWriter
        {
            png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png ? png_create_info_struct(png) : nullptr;

            PngWriter() = default;
            PngWriter(const PngWriter&) = delete;
            PngWriter& operator=(const PngWriter&) = delete;
            ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
        };

        struct PngImage
        {
            png_uint_32 width = 0;
            png_uint_32 height = 0;
            std::size_t rowBytes = 0;
        };

        // Every colour type and depth arrives as 8-bit blue, green, red, alpha.
        void RequestBgra(png_structp png, png_infop info)
        {
            const png_byte colorType = png_get_color_type(png, info);
            const png_byte bitDepth = png_get_bit_depth(png, info);
            if (bitDepth == 16)
            {
                png_set_strip_16(png);
            }
            if (colorType == PNG_COLOR_TYPE_PALETTE)
            {
                png_set_palette_to_rgb(png);
            }
            if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            {
                png_set_expand_gray_1_2_4_to_8(png);
            }
            if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
            {
                png_set_tRNS_to_alpha(png);
            }
            if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE)
            {
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            }
            if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            {
                png_set_gray_to_rgb(png);
            }
            png_set_bgr(png);
            // Interlaced images are read whole; libpng merges the passes.
            png_set_interlace_handling(png);
            png_read_update_info(png, info);
        }

        // Only the chunks that make up the pixels are read. libpng allocates and zeroes the
        // length an ancillary chunk claims (text, suggested palettes, profiles) before it finds
        // out whether the file holds that many bytes, after a mere warning for a claim above its
        // own limit: eight bytes could cost 2 GiB. Ignored chunks are skipped as they are read,
        // and a claim past the end of the file fails at that end. Dimensions the bitmap cannot
        // hold are refused with the header, before libpng sizes its row buffers by them.
        void LimitWhatIsRead(png_structp png)
        {
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
            png_set_user_limits(png, Bitmap::s_maxLineWidth / 4, 0xFFFF);
        }

        bool ReadHeader(png_structp png, png_infop info, std::FILE* stream, PngImage& image)
        {
            if (setjmp(png_jmpbuf(png)) != 0)
            {
                return false;
            }
            LimitWhatIsRead(png);
            png_init_io(png, stream);
            png_read_info(png, info);
            RequestBgra(png, info);
            image = PngImage{png_get_image_width(png, info), png_get_image_height(png, info), png_get_rowbytes(png, info)};
            return true;
        }

        bool ReadRows(png_structp png, png_bytepp rows)
        {
            if (setjmp(png_jmpbuf(png)) != 0)
            {
                return false;
            }
            png_read_image(png, rows);
            return true;
        }

        // Rejects sizes the bitmap cannot hold before anything is allocated, and a row
        // layout that differs from the bitmap's lines.
        bool FitsBitmap(const PngImage& image)
        {
            const std::uint64_t lineWidth = std::uint64_t{image.width} * 4;
            return image.width >= 1 && image.height >= 1 && lineWidth <= Bitmap::s_maxLineWidth &&
                   image.height <= 0xFFFF && IsWithinPixelLimit(image.width, image.height) &&
                   image.rowBytes == lineWidth;
        }

        void WriteRows(png_structp png, const Bitmap& bitmap)
        {
            for (std::uint32_t row = 0; row < bitmap.GetHeight(); ++row)
            {
                png_write_row(png, bitmap.GetData() + std::size_t(row) * bitmap.GetLineWidth());
            }
        }

        bool WriteImage(png_structp png, png_infop info, std::FILE* stream, const Bitmap& bitmap)
        {
            if (setjmp(png_jmpbuf(png)) != 0)
            {
                return false;
            }
            png_init_io(png, stream);
            png_set_IHDR(png, info, bitmap.GetWidth(), bitmap.GetHeight(), 8,
                         bitmap.GetBytesPerPixel() == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_bgr(png);
            png_write_info(png, info);
            WriteRows(png, bitmap);
            png_write_end(png, nullptr);
            return true;
        }
    }

    bool ReadPng(std::FILE* stream, Bitmap& bitmap)
    {
        PngReader reader;
        PngImage image;
        if (reader.info == nullptr || !ReadHeader(reader.png, reader.info, stream, image) || !FitsBitmap(image))
        {
            return false;
        }
        if (!bitmap.SetSize(static_cast<std::uint16_t>(image.width), static_cast<std::uint16_t>(image.height), 32))
        {
            return false;
        }
        std::vector<png_bytep> rows(image.height);
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            rows[i] = bitmap.GetData() + i * image.rowBytes;
        }
        return ReadRows(reader.png, rows.data());
    }

    bool WritePng(const Bitmap& bitmap, std::FILE* stream)
    {
        PngWriter writer;
        return writer.info != nullptr && WriteImage(writer.png, writer.info, stream, bitmap);
    }
}
