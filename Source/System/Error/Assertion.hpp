#pragma once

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
}

// Reports a failed condition through the error handler, which ends the process.
#define ORVIA_ASSERT(condition, message)                                                           \
    do                                                                                             \
    {                                                                                              \
        if (!(condition)) [[unlikely]]                                                             \
        {                                                                                          \
            static const ::Orvia::System::Error::SourceLocation orviaAssertionLocation{            \
                __FILE__, __LINE__, __func__};                                                     \
            ::Orvia::System::Error::ErrorHandler::s_instance.OnAssertion(                          \
                ::Orvia::System::Error::Assertion{#condition, message, &orviaAssertionLocation});  \
        }                                                                                          \
    } while (false)

// Dereferences a pointer that must not be null.
#define ORVIA_DEREFERENCE(pointer)                                                                 \
    ([](auto* orviaPointer) -> auto& {                                                             \
        ORVIA_ASSERT(orviaPointer != nullptr, "Invalid null-pointer dereferenciation.");           \
        return *orviaPointer;                                                                      \
    }(pointer))
