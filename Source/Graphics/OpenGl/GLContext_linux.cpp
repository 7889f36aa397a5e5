#include "Graphics/OpenGl/GLContext.hpp"

#include "System/Desktop/NativeWindow.hpp"
#include "System/Desktop/XErrorTrap.hpp"
#include "System/Log/Log.hpp"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string_view>
#endif

ORVIA_LOG_CONTEXT(System);

namespace Orvia::Graphics::OpenGl
{
    namespace
    {
        const System::Desktop::NativeWindow& NativeOf(unsigned long nativeWindow)
        {
            return *reinterpret_cast<const System::Desktop::NativeWindow*>(nativeWindow);
        }

        // Xlib's default handler would end the process on a refused request; a context that
        // cannot be made is a failed initialisation instead.
        GLXContext CreateContext(::Display* display, XVisualInfo& visual)
        {
            System::Desktop::XErrorTrap trap(display);
            GLXContext context = glXCreateContext(display, &visual, nullptr, True);
            if (trap.Failed() && context != nullptr)
            {
                glXDestroyContext(display, context);
                context = nullptr;
            }
            return context;
        }

#if defined(__SANITIZE_ADDRESS__)
        // Mesa unloads its DRI driver when the display closes, before the leak checker runs at
        // exit: what the driver keeps for the life of the process then looks leaked, and the
        // checker can no longer name the library it came from, so no suppression can match it.
        // Kept loaded, the driver's own data still holds it and any leak names the driver.
        void KeepTheDriverLoaded()
        {
            dl_iterate_phdr(
                [](dl_phdr_info* info, size_t, void*) {
                    const std::string_view path = info->dlpi_name != nullptr ? info->dlpi_name : "";
                    if (path.find("/dri/") != std::string_view::npos && path.ends_with("_dri.so"))
                    {
                        // Adds a reference that is never dropped, which is the point.
                        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                    }
                    return 0;
                },
                nullptr);
        }
#endif

        bool MakeCurrent(::Display* display, ::Window window, GLXContext context)
        {
            System::Desktop::XErrorTrap trap(display);
            const Bool current = glXMakeCurrent(display, window, context);
            return !trap.Failed() && current == True;
        }
    }

    bool GLContext::InitializePlatform(unsigned long nativeWindow, const char*)
    {
        const System::Desktop::NativeWindow& native = NativeOf(nativeWindow);
        ::Display* display = native.display;
        const int screen = DefaultScreen(display);

        XVisualInfo visual{};
        if (XMatchVisualInfo(display, screen, 32, TrueColor, &visual) == 0)
        {
            ORVIA_LOG(System, Error, "Failed to initialize platform, no matching visual info available.");
            return false;
        }

        // Without the extension glXCreateContext does not fail, it crashes.
        int errorBase = 0;
        int eventBase = 0;
        if (!glXQueryExtension(display, &errorBase, &eventBase))
        {
            return false;
        }
        GLXContext context = CreateContext(display, visual);
        if (context == nullptr)
        {
            return false;
        }
#if defined(__SANITIZE_ADDRESS__)
        KeepTheDriverLoaded();
#endif
        if (!MakeCurrent(display, static_cast<::Window>(native.window), context))
        {
            glXDestroyContext(display, context);
            return false;
        }

        if (const GLubyte* version = glGetString(GL_VERSION))
        {
            m_version = reinterpret_cast<const char*>(version);
        }
        m_context = context;
        Helpers::ForEachEntryPoint(*this, [](auto& entryPoint, const char* name) {
            entryPoint = reinterpret_cast<std::remove_reference_t<decltype(entryPoint)>>(
                glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
        });

        if (!ValidateInterface())
        {
            ORVIA_LOG(System, Error, "Failed to initialize platform, not all OpenGL interfaces where loaded.");
            return false;
        }
        return true;
    }

    void GLContext::FrameStartPlatform(unsigned long)
    {
    }

    void GLContext::FrameEndPlatform(unsigned long nativeWindow)
    {
        const System::Desktop::NativeWindow& native = NativeOf(nativeWindow);
        glXSwapBuffers(native.display, static_cast<::Window>(native.window));
        glXWaitGL();
    }

    void GLContext::ResizePlatform(unsigned long)
    {
    }

    void GLContext::DestroyPlatform(unsigned long nativeWindow)
    {
        // A context that was never created has nothing to release; GLX would refuse it.
        if (nativeWindow == 0 || m_context == nullptr)
        {
            return;
        }
        ::Display* display = NativeOf(nativeWindow).display;
        glXMakeCurrent(display, None, nullptr);
        glXDestroyContext(display, m_context);
    }
}
