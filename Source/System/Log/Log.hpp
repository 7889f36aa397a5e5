#pragma once

#include "System/Log/Context.hpp"
#include "System/Log/ContextRegistry.hpp"
#include "System/Log/Logger.hpp"

#include <bit>
#include <csignal>
#include <cstdint>

namespace Orvia::System::Log
{
    // The running application's logger, or null. Asserts when no application exists.
    Logger* GetApplicationLogger();

    // Module ID of a source file on `stream`: the stream bit is 1 << (module ID - 1).
    constexpr std::uint16_t ModuleIDOf(StreamID stream)
    {
        return static_cast<std::uint16_t>(std::countr_zero(static_cast<std::uint32_t>(stream)) + 1);
    }

    // Marks a log write under way on this thread. A signal handler that interrupts such a
    // write must not write again: the interrupted code may hold the logger's file lock, and
    // taking it again would hang the process instead of ending it.
    class WriteScope
    {
    public:
        WriteScope() { s_depth = s_depth + 1; }
        ~WriteScope() { s_depth = s_depth - 1; }
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

        static bool IsWriting() { return s_depth != 0; }

    private:
        // volatile: a signal handler on this thread reads it between any two statements.
        static inline constinit thread_local volatile std::sig_atomic_t s_depth = 0;
    };
}

// Declares the source file's log context and module ID, and registers the context during
// static initialisation. Put it right after the includes, before the file's other statics.
#define ORVIA_LOG_CONTEXT(streamName)                                                                  \
    namespace                                                                                          \
    {                                                                                                  \
        constinit ::Orvia::System::Log::Context macro_logContext{                                      \
            ::Orvia::System::Log::StreamID::streamName, ::Orvia::System::Log::MessageType::Info};      \
        [[maybe_unused]] constexpr std::uint16_t macro_moduleID =                                      \
            ::Orvia::System::Log::ModuleIDOf(::Orvia::System::Log::StreamID::streamName);              \
        [[maybe_unused]] const bool macro_logContextRegistered =                                       \
            (::Orvia::System::Log::ContextRegistry::AddContext(macro_logContext), true);               \
    }                                                                                                  \
    static_assert(true)

// A log statement: the file's severity is tested first, and the arguments are evaluated
// only when the line can be written.
#define ORVIA_LOG(streamName, typeName, ...)                                                           \
    do                                                                                                 \
    {                                                                                                  \
        if (macro_logContext.severity <= ::Orvia::System::Log::MessageType::typeName)                  \
        {                                                                                              \
            if (::Orvia::System::Log::Logger* orviaLogger = ::Orvia::System::Log::GetApplicationLogger()) \
            {                                                                                          \
                const ::Orvia::System::Log::WriteScope orviaWriteScope;                                \
                orviaLogger->Write<::Orvia::System::Log::StreamID::streamName,                         \
                                   ::Orvia::System::Log::MessageType::typeName>(__VA_ARGS__);          \
            }                                                                                          \
        }                                                                                              \
    } while (false)
