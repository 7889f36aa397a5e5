#pragma once

#include "Support/CapturedOutput.hpp"
#include "System/Log/Logger.hpp"
#include "System/Log/StreamID.hpp"
#include "System/Runtime/Application.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

    // Runs `action` with a fresh logger that writes every System line to standard output, and
    // answers what it wrote.
    template <typename Action>
    std::string CaptureSystemLog(System::Runtime::Application& application, Action action)
    {
        AttachLogger(application).m_streamMask = static_cast<std::uint32_t>(System::Log::StreamID::System);
        CapturedOutput output;
        action();
        return output.Take();
    }
}
