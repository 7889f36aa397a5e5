/*
 * Wraps a platform GL context. Initialize creates it through the platform hook and sets fixed
 * render state, then FrameStart, FrameEnd, Resize and Destroy forward to their platform
 * counterparts. The shader helpers read GLSL files from the application's Shaders folder, compile
 * them and link programs, calling through the loaded entry-point table. CompileShader and
 * CreateProgram return 0 until Initialize has succeeded, because `m_isValid` gates them.
 */
#include "Graphics/OpenGl/GLContext.hpp"

#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <system_error>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::Graphics::OpenGl
{
    namespace
    {
        // LoadShader joins this under the application directory, so shaders are found there rather
        // than relative to the working directory.
        constexpr const char* s_shaderFolder = "Shaders";
        // The info logs of failed compilations and links are cut to this size, NUL included.
        constexpr int s_infoLogSize = 512;
    }

    bool GLContext::Initialize(unsigned long nativeWindow, const char* className)
    {
        // Stored before any GL call. The platform step also loads the entry-point table, and false
        // here keeps CompileShader and CreateProgram returning 0.
        m_isValid = InitializePlatform(nativeWindow, className);
        if (m_isValid)
        {
            // These are OpenGL 1.0 functions called from the library directly, so they need no
            // entry point; the state is set once here and not reset by this class.
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Clears to fully transparent black and to the farthest depth.
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClearDepth(1.0);
        }
        return m_isValid;
    }

    bool GLContext::ValidateInterface() const
    {
        bool complete = true;
        // Visits every entry without stopping at the first null and ignores the name; any null
        // pointer makes the result false.
        Helpers::ForEachEntryPoint(*this, [&complete](auto entryPoint, const char*) {
            complete = complete && entryPoint != nullptr;
        });
        return complete;
    }

    void GLContext::FrameStart(unsigned long nativeWindow)
    {
        FrameStartPlatform(nativeWindow);
    }

    void GLContext::FrameEnd(unsigned long nativeWindow)
    {
        FrameEndPlatform(nativeWindow);
    }

    void GLContext::Resize(unsigned long nativeWindow)
    {
        ResizePlatform(nativeWindow);
    }

    void GLContext::Destroy(unsigned long nativeWindow)
    {
        DestroyPlatform(nativeWindow);
    }

    bool GLContext::LoadShader(const char* fileName, std::vector<char>& source) const
    {
        const std::filesystem::path path =
            std::filesystem::path(System::Runtime::GetApplicationDirectory()) /
            s_shaderFolder / fileName;

        std::error_code error;
        // The error_code overload reports a missing or unreadable file through `error` instead of
        // throwing.
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error)
        {
            ORVIA_LOG(System, Error, "Failed to load shader: ", path);
            return false;
        }
        std::ifstream file(path, std::ios::binary);
        if (!file.is_open())
        {
            ORVIA_LOG(System, Error, "Can't open shader: ", path);
            return false;
        }
        // Zero-filled, so that a file that shrank since its size was read still ends in NUL.
        source.assign(static_cast<std::size_t>(size) + 1, '\0');
        file.read(source.data(), static_cast<std::streamsize>(size));
        return true;
    }

    unsigned int GLContext::CompileShader(const char* source, unsigned int type) const
    {
        if (!m_isValid)
        {
            return 0;
        }
        const GLuint shader = glCreateShader(type);
        // A null length array makes GL read the source up to its NUL, which the extra zero byte
        // from LoadShader provides.
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == GL_TRUE)
        {
            return shader;
        }
        // Zero-filled so the text ends in NUL even when the driver writes no log; GL cuts a longer
        // log to 511 characters plus NUL.
        char log[s_infoLogSize] = {};
        glGetShaderInfoLog(shader, s_infoLogSize, nullptr, log);
        ORVIA_LOG(System, Error, "OpenGL: Failed to compile shader type ", type, " with error ",
                  static_cast<const char*>(log));
        // The failed shader object is freed, so a 0 return leaves no shader behind.
        glDeleteShader(shader);
        return 0;
    }

    unsigned int GLContext::CreateProgram(const char* vertexFile, const char* fragmentFile) const
    {
        if (!m_isValid)
        {
            return 0;
        }
        // One buffer serves both files; the assign in LoadShader replaces the vertex source before
        // the fragment file is read into it.
        std::vector<char> source;
        GLuint vertexShader = 0;
        // A file that cannot be loaded leaves this stage at 0 and the call continues; only a
        // compile failure ends it.
        if (LoadShader(vertexFile, source))
        {
            vertexShader = CompileShader(source.data(), GL_VERTEX_SHADER);
            if (vertexShader == 0)
            {
                return 0;
            }
        }
        GLuint fragmentShader = 0;
        if (LoadShader(fragmentFile, source))
        {
            fragmentShader = CompileShader(source.data(), GL_FRAGMENT_SHADER);
            if (fragmentShader == 0)
            {
                // The vertex shader is 0 when its file could not be loaded, and there is then
                // nothing to delete.
                if (vertexShader != 0)
                {
                    glDeleteShader(vertexShader);
                }
                return 0;
            }
        }

        const GLuint program = glCreateProgram();
        // Stages left at 0 are skipped: with a missing vertex file, only the fragment shader is
        // attached.
        for (const GLuint shader : {vertexShader, fragmentShader})
        {
            if (shader != 0)
            {
                glAttachShader(program, shader);
                // Flagged for deletion; the shader lives on while it is attached.
                glDeleteShader(shader);
            }
        }
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == GL_TRUE)
        {
            return program;
        }
        char log[s_infoLogSize] = {};
        // The same 512-byte cut applies as for the compile log.
        glGetProgramInfoLog(program, s_infoLogSize, nullptr, log);
        ORVIA_LOG(System, Error, "OpenGL: Failed to link program (", vertexFile, ", ", fragmentFile, ") with error ",
                  static_cast<const char*>(log));
        return 0;
    }
}
