#pragma once

#include "System/Log/Logger.hpp"
#include "System/Runtime/Application.hpp"

namespace Orvia::Tests
{
    // Gives an application object used by an in-process test a logger that was created
    // but not initialised: no log file, and a stream mask that writes nothing.
    inline System::Log::Logger& AttachLogger(System::Runtime::Application& application)
    {
        using System::Log::Logger;
        application.m_logSystem = System::Runtime::SystemHandle<Logger>(
            new Logger, [](Logger* logger) { System::Runtime::Application::Destruct(logger); });
        return *application.m_logSystem;
    }
}
