#pragma once

#include "System/FileSystem/FileDescriptor.hpp"

#include <csignal>
#include <exception>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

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

    // Gives the thread that makes it a stack of its own for the signal handlers while the
    // object lives, and gives back the one it had before at the end. The handlers run on it, so
    // that a thread whose stack overflowed is reported too. The main thread has one from the
    // error handler's construction; a thread the framework starts takes one for its run.
    class ThreadSignalStack
    {
    public:
        ThreadSignalStack();
        ~ThreadSignalStack();
        ThreadSignalStack(const ThreadSignalStack&) = delete;
        ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

    private:
        void* m_memory = nullptr;
        stack_t m_previous{};
    };

    // The process-wide reporter of assertions, exceptions and fatal signals. Every report
    // goes to standard error and to a new error dump file, and to the log once a logger
    // was handed over.
    class ErrorHandler
    {
    public:
        static ErrorHandler s_instance;

        // Installs the terminate handler and the signal handlers.
        ErrorHandler();
        ~ErrorHandler();
        ErrorHandler(const ErrorHandler&) = delete;
        ErrorHandler& operator=(const ErrorHandler&) = delete;

        // Dump files go to the "Logs" folder under the application's user folder and are
        // named after the application; without a user folder no dump file is written. False
        // when the folder cannot be created.
        bool Initialize(Runtime::Application& application);
        // A dump file path for `time` (seconds since the epoch) that names nothing yet, not
        // even a dangling symbolic link.
        bool GenerateDumpingFilePath(long time, std::wstring& path) const;

        [[noreturn]] void OnAssertion(const Assertion& assertion);
        void OnException(const std::exception& exception, bool handled);
        // Handled or not as the exception's own flag says.
        void OnException(const Exception& exception);
        void OnSignal(int signal);
        [[noreturn]] void OnTermination();

        // Not owned; set when the logger has been initialised.
        Log::Logger* m_logger = nullptr;

    private:
        // Reports the exception this thread is handling as unhandled; false when there is none.
        bool ReportCurrentException();
        // Ends the process when a report cannot be written, without reporting again.
        [[noreturn]] void Abandon();
        // Finds the report's dump file, ending the process when there is none, notes an
        // unhandled exception, and gives the report's prefix.
        const char* BeginExceptionReport(long time, bool handled, FileSystem::FileDescriptor& file);
        // Creates the report's dump file under the first free name for `time`; false when no
        // name is free. `file` stays closed when dump files are off or the file cannot be made.
        bool CreateDumpFile(long time, FileSystem::FileDescriptor& file) const;
        // Offers the dump file names for `time` in order until `take` accepts one.
        bool ForEachDumpFileCandidate(long time, const std::function<bool(const std::filesystem::path&)>& take) const;
        void ResetComposer();

        std::wstring m_name;
        std::wstring m_dumpFolder;
        std::string m_lastMessage;
        std::ostringstream m_messageComposer;
        bool m_unhandledException = false;
        bool m_aborting = false;
        bool m_terminating = false;
        // Set when the application has no user folder to put dump files in.
        bool m_dumpFilesDisabled = false;
    };
}
