#include "Multimedia/Bitmap.hpp"

#include "Multimedia/BmpCodec.hpp"
#include "Multimedia/PngCodec.hpp"
#include "System/FileSystem/RegularFile.hpp"
#include "System/FileSystem/ReplacementFile.hpp"
#include "System/Log/Log.hpp"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>

ORVIA_LOG_CONTEXT(System);

// The path layer over the stream codecs: open, hand the stream over, close (or replace, for
// the writers).
namespace Orvia::Multimedia
{
    namespace
    {
        struct FileCloser
        {
            void operator()(std::FILE* file) const { std::fclose(file); }
        };
        using File = std::unique_ptr<std::FILE, FileCloser>;

        // A file may claim a size that cannot be allocated: that is a file that does not load,
        // not a crash. Nothing of the load lets an allocation failure out.
        template <typename Decoder>
        bool Load(Decoder decode)
        {
            try
            {
                return decode();
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
        }

        // Only whole blue-green-red(-alpha) pixels have a file format to go to.
        bool HasStorablePixels(const Bitmap& bitmap)
        {
            return bitmap.GetData() != nullptr && bitmap.GetWidth() != 0 && bitmap.GetHeight() != 0 &&
                   (bitmap.GetBitsPerPixel() == 24 || bitmap.GetBitsPerPixel() == 32);
        }

        // The codecs write to a stream: one of its own over the file, whose buffered bytes
        // are all written once it closes without an error.
        template <typename Encoder>
        bool Encode(const Bitmap& bitmap, int descriptor, Encoder encode)
        {
            const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
            File stream(duplicate >= 0 ? ::fdopen(duplicate, "wb") : nullptr);
            if (!stream)
            {
                if (duplicate >= 0)
                {
                    ::close(duplicate);
                }
                return false;
            }
            const bool encoded = encode(bitmap, stream.get());
            return std::fclose(stream.release()) == 0 && encoded;
        }

        // `open` opens the replacement file for the image's target.
        template <typename Opener, typename Encoder>
        bool Save(const Bitmap& bitmap, Opener open, Encoder encode)
        {
            if (!HasStorablePixels(bitmap))
            {
                return false;
            }
            // The image goes to a new file that replaces the target only once it is whole: a
            // failed write leaves nothing, and a link planted at the target is not followed.
            System::FileSystem::ReplacementFile file;
            return open(file) && Encode(bitmap, file.GetDescriptor(), encode) && file.Commit();
        }
    }

    bool Bitmap::LoadFromFile(const std::filesystem::path& path)
    {
        return Load([&] {
            const std::string text = path.string();
            const std::size_t dot = text.rfind('.');
            if (dot == std::string::npos || dot == 0)
            {
                return false;
            }
            const System::FileSystem::InputStream file = System::FileSystem::OpenRegularFile(path);
            if (!file)
            {
                return false;
            }
            const std::string_view extension = std::string_view(text).substr(dot + 1);
            if (extension == "bmp")
            {
                return Helpers::ReadBmp(file.get(), *this);
            }
            return extension == "png" && Helpers::ReadPng(file.get(), *this);
        });
    }

    bool Bitmap::LoadFromMemory(const std::uint8_t* bytes, std::uint64_t size)
    {
        if (bytes == nullptr || size < 14)
        {
            return false;
        }
        // A read-only stream over the caller's bytes: reads cannot pass its end.
        File stream(fmemopen(const_cast<std::uint8_t*>(bytes), size, "rb"));
        return stream && Load([&] { return Helpers::ReadBmp(stream.get(), *this); });
    }

    bool Bitmap::LoadFromPng(const std::filesystem::path& path)
    {
        return Load([&] {
            const System::FileSystem::InputStream file = System::FileSystem::OpenRegularFile(path);
            return file && Helpers::ReadPng(file.get(), *this);
        });
    }

    bool Bitmap::SaveToFile(const std::filesystem::path& path) const
    {
        return Save(*this, [&](System::FileSystem::ReplacementFile& file) { return file.Open(path); },
                    Helpers::WriteBmp);
    }

    bool Bitmap::SaveAsPng(const std::filesystem::path& path) const
    {
        return Save(*this, [&](System::FileSystem::ReplacementFile& file) { return file.Open(path); },
                    Helpers::WritePng);
    }

    bool Bitmap::SaveToFileAt(int folder, const std::string& name) const
    {
        return Save(*this, [&](System::FileSystem::ReplacementFile& file) { return file.Open(folder, name); },
                    Helpers::WriteBmp);
    }

    bool Bitmap::SaveAsPngAt(int folder, const std::string& name) const
    {
        return Save(*this, [&](System::FileSystem::ReplacementFile& file) { return file.Open(folder, name); },
                    Helpers::WritePng);
    }
}
