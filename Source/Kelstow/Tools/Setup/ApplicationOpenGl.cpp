#include "Kelstow/Tools/Setup/Application.hpp"

#include "Graphics/OpenGl/GLContext.hpp"
#include "Kelstow/Tools/Setup/ReturnCodeNames.hpp"
#include "System/Desktop/Window.hpp"
#include "System/Log/Log.hpp"

#include <string>

ORVIA_LOG_CONTEXT(Tessaly);

namespace Orvia::Kelstow::Tools
{
    // Whether an OpenGL context can be made on a window of this display, and which version the
    // driver reports. The window is never shown.
    void Application::CheckOpenGL()
    {
        System::Desktop::Window window(this, "Tessaly", {0, 0}, {800, 600}, static_cast<System::Desktop::Window::Style>(3));
        if (!window.Create())
        {
            SetAndPrintReturnCode(Parameter::CheckOpenGL, s_returnCodeNameFailed);
            window.Destroy();
            return;
        }
        Graphics::OpenGl::GLContext context{};
        const bool initialized = context.Initialize(window.GetNativeHandle(), window.GetClassName());
        // The driver's version text even when entry points were missing; empty without a context.
        m_resultValue = std::string(context.m_version.c_str());
        if (initialized)
        {
            SetAndPrintReturnCode(Parameter::CheckOpenGL, s_returnCodeNameSuccess);
            context.Destroy(window.GetNativeHandle());
        }
        else
        {
            SetAndPrintReturnCode(Parameter::CheckOpenGL, s_returnCodeNameUnsupportedPlatform);
        }
        window.Destroy();
    }
}
