#pragma once

#include "Graphics/OpenGl/GLInterface.hpp"

#include <string>
#include <vector>

// The GLX context handle, declared as <GL/glx.h> does, without pulling Xlib's macros into
// every renderer.
typedef struct __GLXcontextRec* GLXContext;

namespace Orvia::Graphics::OpenGl
{
    // An OpenGL rendering context on a native window, with the entry points beyond OpenGL 1.1
    // loaded into its interface table. The native window value is the address of the window's
    // `System::Desktop::NativeWindow` record; the context does not own the window.
    // The renderers take the context for their lifecycle and its interface for GL calls.
    class GLContext : public GLInterface
    {
    public:
        // Creates the context, makes it current on the calling thread and sets the fixed
        // state: depth test, back-face culling and alpha blending. True sets `m_isValid`.
        // The class name is unused on X11.
        bool Initialize(unsigned long nativeWindow, const char* className);
        // True when every entry point of the table was loaded.
        bool ValidateInterface() const;
        void FrameStart(unsigned long nativeWindow);
        // Presents the frame and waits until GL has finished it.
        void FrameEnd(unsigned long nativeWindow);
        void Resize(unsigned long nativeWindow);
        // Releases the GLX context. Nothing is reset; the context is not used afterwards.
        void Destroy(unsigned long nativeWindow);

        // Reads "Shaders/<fileName>" of the application folder into `source`, NUL-terminated.
        bool LoadShader(const char* fileName, std::vector<char>& source) const;
        // The compiled shader's name, or 0.
        unsigned int CompileShader(const char* source, unsigned int type) const;
        // The linked program's name, or 0. A shader file that cannot be loaded leaves its
        // stage out; a shader that fails to compile fails the program.
        unsigned int CreateProgram(const char* vertexFile, const char* fragmentFile) const;

        GLXContext m_context = nullptr;
        // The driver's GL_VERSION text, once the context was current.
        std::string m_version;

    private:
        bool InitializePlatform(unsigned long nativeWindow, const char* className);
        void FrameStartPlatform(unsigned long nativeWindow);
        void FrameEndPlatform(unsigned long nativeWindow);
        void ResizePlatform(unsigned long nativeWindow);
        void DestroyPlatform(unsigned long nativeWindow);
    };
}
