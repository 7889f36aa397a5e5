/*
 * Implements the error code's text form and the base exception's construction, default message and
 * handled marking, which hands the exception straight to the process-wide error handler.
 */
#include "System/Error/Exception.hpp"

#include "System/Debug/CallStack.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Log/Log.hpp"

#include <cstdio>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Error
{
    std::string ErrorCode::ToString() const
    {
        // Holds "0x", 16 hex digits and the terminating null.
        char text[19];
        std::snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(GetValue()));
        return text;
    }

    Exception::Exception(const char* file, std::uint64_t line, const char* function)
        : m_fileName(Debug::CallStack::ShortenPath(file)), m_line(line), m_functionName(function)
    {
    }

    void Exception::ComposeMessage(std::ostream& stream) const
    {
        stream << "No message provided.";
    }

    void Exception::SetHandled() const
    {
        // Set before reporting, so the report reads as handled.
        m_handled = true;
        ErrorHandler::s_instance.OnException(*this);
    }
}
