#include "Graphics/Renderer/TextureRenderer.hpp"

#include "Graphics/OpenGl/GLContext.hpp"
#include "Graphics/Renderer/DdsFile.hpp"
#include "Graphics/Renderer/ObjectList.hpp"
#include "Multimedia/Bitmap.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <optional>
#include <system_error>
#include <vector>

ORVIA_LOG_CONTEXT(Graphics);

// Texture records made from files in the application's "Textures" folder.
namespace Orvia::Graphics::Renderer
{
    namespace
    {
        constexpr const char* s_textureFolder = "Textures";

        enum class ReadResult
        {
            Read,
            NoSize,
            CannotOpen,
        };

        ReadResult ReadWholeFile(const std::filesystem::path& path, std::vector<char>& bytes)
        {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(path, error);
            if (error)
            {
                return ReadResult::NoSize;
            }
            std::ifstream file(path, std::ios::binary);
            if (!file)
            {
                return ReadResult::CannotOpen;
            }
            // A file may be larger than the memory there is to hold it: that is a file that
            // cannot be read, not a crash.
            try
            {
                bytes.resize(size);
            }
            catch (const std::bad_alloc&)
            {
                return ReadResult::CannotOpen;
            }
            catch (const std::length_error&)
            {
                return ReadResult::CannotOpen;
            }
            file.read(bytes.data(), static_cast<std::streamsize>(size));
            // A file that shrank since its size was taken holds only what was read.
            bytes.resize(static_cast<std::size_t>(file.gcount()));
            return ReadResult::Read;
        }

        // Whether a 2D texture of these sides fits within the driver's largest.
        bool FitsTexture(std::uint32_t width, std::uint32_t height)
        {
            GLint largest = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
            return width <= static_cast<std::uint32_t>(largest) && height <= static_cast<std::uint32_t>(largest);
        }
    }

    TextureId TextureRenderer::Add(const char* name, const OpenGl::GLInterface& gl)
    {
        const std::filesystem::path path =
            std::filesystem::path(System::Runtime::GetApplicationDirectory()) /
            s_textureFolder / name;
        if (path.extension() != ".dds")
        {
            Multimedia::Bitmap bitmap;
            if (!bitmap.LoadFromFile(path))
            {
                ORVIA_LOG(Graphics, Error, "Failed to load file: ", path);
                return 0;
            }
            return AddBitmap(bitmap, gl);
        }

        std::vector<char> bytes;
        switch (ReadWholeFile(path, bytes))
        {
        case ReadResult::NoSize: ORVIA_LOG(Graphics, Error, "Failed to load file: ", path); return 0;
        case ReadResult::CannotOpen: ORVIA_LOG(Graphics, Error, "Can't open texture: ", path); return 0;
        case ReadResult::Read: break;
        }
        Helpers::DdsHeader header;
        if (!Helpers::ReadDdsHeader(bytes.data(), bytes.size(), header))
        {
            ORVIA_LOG(Graphics, Error, "Not a valid dds file.");
            return 0;
        }
        return AddDDS(header.width, header.height, header.mipCount, header.fourCC,
                      bytes.data() + Helpers::s_ddsHeaderSize, bytes.size() - Helpers::s_ddsHeaderSize, gl);
    }

    TextureId TextureRenderer::AddDDS(unsigned int width, unsigned int height, unsigned int mipCount,
                                      unsigned int fourCC, char* data, unsigned long size,
                                      const OpenGl::GLInterface& gl)
    {
        const std::optional<Helpers::DdsFormat> format = Helpers::FindDdsFormat(fourCC);
        if (!format)
        {
            ORVIA_LOG(Graphics, Error, "Not a valid dds format.");
            return 0;
        }
        // Levels are checked against the data before any GL object exists: a header that
        // claims more than the file holds must not make GL read past its end, and one with
        // sides the driver cannot hold must not leave a texture without an image.
        const auto levels = Helpers::PlanDdsLevels(width, height, mipCount, *format, data == nullptr ? 0 : size);
        if (!levels || !FitsTexture(width, height))
        {
            ORVIA_LOG(Graphics, Error, "Not a valid dds file.");
            return 0;
        }

        TextureData record;
        glGenTextures(1, &record.gpuData.texture);
        glBindTexture(GL_TEXTURE_2D, record.gpuData.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (std::size_t level = 0; level < levels->size(); ++level)
        {
            const Helpers::DdsLevel& dds = (*levels)[level];
            gl.glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), format->internalFormat,
                                      static_cast<GLsizei>(dds.width), static_cast<GLsizei>(dds.height), 0,
                                      static_cast<GLsizei>(dds.byteCount), data + dds.offset);
        }
        glBindTexture(GL_TEXTURE_2D, 0);

        record.id = Helpers::NextId(s_lastTextureId);
        record.gpuData.width = static_cast<std::uint16_t>(width);
        record.gpuData.height = static_cast<std::uint16_t>(height);
        record.model[0][0] = static_cast<float>(width);
        record.model[1][1] = static_cast<float>(height);
        return Append(record);
    }
}
