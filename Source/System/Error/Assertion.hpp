#pragma once

#include "System/Debug/CallStack.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Error/SourceLocation.hpp"

namespace Orvia::System::Error
{
    // A broken invariant: the condition's source text, the message and the site.
    struct Assertion
    {
        const char* condition;
        const char* message;
        const SourceLocation* location;
    };

    // The checked dereference behind ORVIA_DEREFERENCE. The location may live on the stack:
    // the report does not return.
    template <typename T>
    T& Dereference(T* pointer, const SourceLocation& location)
    {
        if (pointer == nullptr) [[unlikely]]
        {
            ErrorHandler::s_instance.OnAssertion(
                Assertion{"pointer != nullptr", "Invalid null-pointer dereferenciation.", &location});
        }
        return *pointer;
    }
}

// The site's location, with the file name in the short form that reports print.
#define ORVIA_SOURCE_LOCATION                                                                      \
    ::Orvia::System::Error::SourceLocation                                                         \
    {                                                                                              \
        ::Orvia::System::Debug::CallStack::ShortenPath(__FILE__), __LINE__, __func__               \
    }

// Reports a failed condition through the error handler, which ends the process.
#define ORVIA_ASSERT(condition, message)                                                           \
    do                                                                                             \
    {                                                                                              \
        if (!(condition)) [[unlikely]]                                                             \
        {                                                                                          \
            static constexpr ::Orvia::System::Error::SourceLocation orviaAssertionLocation =       \
                ORVIA_SOURCE_LOCATION;                                                             \
            ::Orvia::System::Error::ErrorHandler::s_instance.OnAssertion(                          \
                ::Orvia::System::Error::Assertion{#condition, message, &orviaAssertionLocation});  \
        }                                                                                          \
    } while (false)

// Dereferences a pointer that must not be null.
#define ORVIA_DEREFERENCE(pointer) ::Orvia::System::Error::Dereference((pointer), ORVIA_SOURCE_LOCATION)
