#pragma once

#include <exception>
#include <sstream>
#include <string>

namespace Orvia::System::Log
{
    class Logger;
}

namespace Orvia::System::Runtime
{
    class Application;
}

namespace Orvia::System::Error
{
    struct Assertion;
    class Exception;

    // The process-wide reporter of assertions, exceptions and fatal signals.
    class ErrorHandler
    {
    public:
        static ErrorHandler s_instance;

        ErrorHandler();
        ~ErrorHandler();
        ErrorHandler(const ErrorHandler&) = delete;
        ErrorHandler& operator=(const ErrorHandler&) = delete;

        bool Initialize(Runtime::Application& application);
        bool GenerateDumpingFilePath(long time, std::wstring& path) const;

        [[noreturn]] void OnAssertion(const Assertion& assertion);
        void OnException(const std::exception& exception, bool handled);
        void OnException(const Exception& exception);
        void OnSignal(int signal);
        [[noreturn]] void OnTermination();

        Log::Logger* m_logger = nullptr;

    private:
        void WriteDumpFile(const std::string& text, long time);

        std::wstring m_name;
        std::wstring m_dumpFolder;
        std::string m_lastMessage;
        std::ostringstream m_messageComposer;
        bool m_unhandledException = false;
        bool m_aborting = false;
    };
}
