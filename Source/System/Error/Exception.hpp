/*
 * Declares the framework's exception types and how one is thrown. An error is named by an
 * Error<Category, Code> tag, and ErrorDetails chooses what it carries: a plain message by default,
 * or a system's name and GUID for the two system errors. ExceptionWithDetails joins a tag and its
 * details into an exception whose code also holds the throwing file's module ID. ORVIA_THROW
 * builds one with the throw site's file, line and function. The error handler catches these apart
 * from std::exception and prints their name, composed message, code and site.
 */
#pragma once

#include "System/Error/ErrorCode.hpp"
#include "System/Error/SourceLocation.hpp"
#include "System/GUID.hpp"

#include <cstdint>
#include <ostream>
#include <type_traits>

namespace Orvia::System::Error
{
    // The root of the framework's exceptions; deliberately not a std::exception.
    class Exception
    {
    public:
        // The function name is kept as the given pointer, not copied, so it must outlive the
        // exception, as __func__ does.
        Exception(const char* file, std::uint64_t line, const char* function);
        virtual ~Exception() = default;

        // The base reports module, category and code all zero, printed as 0x0000000000000000.
        virtual ErrorCode GetErrorCode() const { return {}; }
        virtual const char* GetName() const { return "Orvia::Exception"; }
        virtual void ComposeMessage(std::ostream& stream) const;
        // Marks the exception handled and reports it.
        virtual void SetHandled() const;

        const char* GetFileName() const { return m_fileName; }
        std::uint64_t GetLine() const { return m_line; }
        const char* GetFunctionName() const { return m_functionName; }
        bool IsHandled() const { return m_handled; }

    private:
        const char* m_fileName;
        std::uint64_t m_line;
        const char* m_functionName;
        // Mutable so that the const SetHandled can mark an exception caught by const reference.
        mutable bool m_handled = false;
    };

    // Names one error by its category and code.
    template <CategoryID Category, unsigned Code>
    struct Error
    {
        static constexpr CategoryID s_category = Category;
        static constexpr unsigned s_code = Code;
    };

    // The default details hold one message. A null message prints as "No message provided.".
    template <typename ErrorType>
    struct ErrorDetails
    {
        const char* message = nullptr;
    };

    // The errors the framework raises.
    using StartupError = Error<CategoryID::Startup, 1>;
    using LogFileInitializationError = Error<CategoryID::Startup, 2>;
    using SystemCreationError = Error<CategoryID::SystemLifecycle, 2>;
    using SystemInitializationError = Error<CategoryID::SystemLifecycle, 3>;
    using ThreadInitializationError = Error<CategoryID::ThreadInitialization, 1>;
    using ThreadExecutionError = Error<CategoryID::ThreadExecution, 1>;
    using ThreadManagementError = Error<CategoryID::ThreadManagement, 1>;
    using LogDirectoryError = Error<CategoryID::FileSystem, 1>;
    using LogFileOpenError = Error<CategoryID::LogFileState, 20>;
    using LogFilePrefixError = Error<CategoryID::LogFileState, 25>;
    using LogFileStateError = Error<CategoryID::LogFileConsistency, 30>;

    // Either field may stay empty. ComposeMessage prints the name only when it is not null and the
    // GUID only when it is not empty.
    struct SystemErrorDetails
    {
        const char* systemName = nullptr;
        GUID systemGUID{};
    };

    template <>
    struct ErrorDetails<const SystemCreationError> : SystemErrorDetails
    {
    };

    template <>
    struct ErrorDetails<const SystemInitializationError> : SystemErrorDetails
    {
    };

    template <typename Details>
    class ExceptionWithDetails;

    // Only ErrorDetails<const E> is matched, which is the form ORVIA_THROW names.
    template <typename ErrorType>
    class ExceptionWithDetails<ErrorDetails<const ErrorType>> : public Exception
    {
    public:
        using Details = ErrorDetails<const ErrorType>;

        // LogFileOpenError thrown from module 7 gives module 7, category 502 and code 20.
        ExceptionWithDetails(const char* file, std::uint64_t line, const char* function, std::uint16_t moduleID,
                             Details details)
            : Exception(file, line, function),
              m_errorCode{moduleID, static_cast<std::uint16_t>(ErrorType::s_category), ErrorType::s_code},
              m_details(details)
        {
        }

        ErrorCode GetErrorCode() const override { return m_errorCode; }

        // Chosen at compile time. Error types other than the two system errors report the base
        // name.
        const char* GetName() const override
        {
            if constexpr (std::is_same_v<ErrorType, SystemCreationError>)
            {
                return "Orvia::SystemCreationException";
            }
            else if constexpr (std::is_same_v<ErrorType, SystemInitializationError>)
            {
                return "Orvia::SystemInitializationException";
            }
            else
            {
                return "Orvia::Exception";
            }
        }

        void ComposeMessage(std::ostream& stream) const override
        {
            // A system error prints a header line, then indented name and GUID lines. Any other
            // error prints its message.
            if constexpr (std::is_base_of_v<SystemErrorDetails, Details>)
            {
                stream << (std::is_same_v<ErrorType, SystemCreationError> ? "Creation of system failed.\n"
                                                                          : "Initialization of system failed.\n");
                if (m_details.systemName != nullptr)
                {
                    stream << "\t\t System name: " << m_details.systemName << "\n";
                }
                if (!m_details.systemGUID.IsEmpty())
                {
                    stream << "\t\t GUID: " << m_details.systemGUID.ToString() << "\n";
                }
            }
            else
            {
                stream << (m_details.message != nullptr ? m_details.message : "No message provided.");
            }
        }

        const Details& GetDetails() const { return m_details; }

    private:
        ErrorCode m_errorCode;
        Details m_details;
    };

    // The same type ORVIA_THROW creates, named by category and code, for use in catch clauses.
    template <CategoryID Category, unsigned Code>
    using ErrorException = ExceptionWithDetails<ErrorDetails<const Error<Category, Code>>>;
}

// Throws the exception of `ErrorType` from this site, carrying the source file's module ID.
#define ORVIA_THROW(ErrorType, ...)                                                                                    \
    throw ::Orvia::System::Error::ExceptionWithDetails<::Orvia::System::Error::ErrorDetails<const ErrorType>>(        \
        __FILE__, __LINE__, __func__, macro_moduleID,                                                                  \
        ::Orvia::System::Error::ErrorDetails<const ErrorType>{__VA_ARGS__})
