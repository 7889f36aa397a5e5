#include "Kelstow/Tools/Snipping/Application.hpp"
#include "Kelstow/Tools/Snipping/XioErrorHandler.hpp"
#include "System/Log/Log.hpp"
#include "System/Processes/Parameters.hpp"
#include "System/Runtime/ApplicationParameters.hpp"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

ORVIA_LOG_CONTEXT(Pallwick);

namespace
{
    const char* GetEnvironmentOrEmpty(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    }
}

int main(int argc, char** argv)
{
    Orvia::System::Processes::Parameters parameters;
    XInitThreads();
    XSetIOErrorHandler(Orvia::Kelstow::Tools::XioErrorHandler);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "Failed to open display '%s' with authority '%s'.\n", GetEnvironmentOrEmpty("DISPLAY"),
                     GetEnvironmentOrEmpty("XAUTHORITY"));
        return -1;
    }
    parameters.Add(static_cast<unsigned long>(argc), argv);

    Orvia::System::Runtime::ApplicationParameters applicationParameters;
    applicationParameters.m_reserved = false;
    applicationParameters.m_terminateOtherInstances = true;
    applicationParameters.m_parameters = &parameters;
    applicationParameters.m_display = &display;
    Orvia::System::Runtime::Application::Run(applicationParameters);

    if (display != nullptr)
    {
        XCloseDisplay(display);
    }
    return Orvia::Kelstow::Tools::Application::s_instance.m_exitCode;
}
