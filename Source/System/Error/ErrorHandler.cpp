#include "System/Error/ErrorHandler.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Utilities/WideString.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/mman.h>
#include <unistd.h>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Error
{
    namespace
    {
        using Log::MessageType::ID;

        void SignalHandler(int signal)
        {
            ErrorHandler::s_instance.OnSignal(signal);
        }

        void TerminationHandler()
        {
            ErrorHandler::s_instance.OnTermination();
        }

        long CurrentTime()
        {
            return static_cast<long>(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
        }

        void WriteToStandardError(std::string_view text)
        {
            // write(2): safe in signal context, and nothing stays buffered when the process ends.
            FileSystem::WriteAll(STDERR_FILENO, text);
        }

        // The handlers run on a stack of their own: a stack that overflowed has no room left
        // for them, and the process would die of a second fault, without a report. Room for the
        // handler, and the kernel's signal frame, many times over, also when sanitizers
        // instrument the handler; the pages are only touched by a handler that runs.
        constexpr std::size_t s_signalStackSize = 256 * 1024;
        // The main thread's, for the whole life of the process.
        alignas(64) char s_mainSignalStack[s_signalStackSize];

        void UseSignalStack(void* memory, stack_t* previous)
        {
            stack_t stack{};
            stack.ss_sp = memory;
            stack.ss_size = s_signalStackSize;
            if (sigaltstack(&stack, previous) != 0)
            {
                WriteToStandardError("Failed to set the signal stack.\n");
            }
        }

        // As signal(3) installs one (the signal blocked while its handler runs, interrupted
        // calls restarted), on the signal stack.
        void InstallSignalHandler(int signal)
        {
            struct sigaction action{};
            action.sa_handler = SignalHandler;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_ONSTACK | SA_RESTART;
            sigaction(signal, &action, nullptr);
        }

        // A dump file that cannot be opened drops the file part of the report, quietly: the
        // report still reaches standard error.
        void WriteDumpFile(const FileSystem::FileDescriptor& file, std::string_view text)
        {
            if (file.IsOpen())
            {
                FileSystem::WriteAll(file.Get(), text);
            }
        }

        const char* OrEmpty(const char* text)
        {
            return text != nullptr ? text : "";
        }

        // The report's log line goes straight to the handler's logger, past the call-site
        // filter. It is skipped when it would interrupt a log write of this thread, which may
        // hold the logger's file lock.
        template <ID Type, typename... Args>
        void WriteReportLine(Log::Logger* logger, const Args&... args)
        {
            if (logger == nullptr || Log::WriteScope::IsWriting())
            {
                return;
            }
            const Log::WriteScope scope;
            logger->Write<Log::StreamID::Default, Type>(args...);
        }

        // A signal's log line passes the file's severity like any statement of this file, then
        // goes out through the logger's signal-safe write: the interrupted code may be inside
        // malloc or hold the logger's file lock. It is skipped while this thread is inside a
        // log write, whose line it would split, and without an application, whose look-up
        // would be an assertion that runs the whole reporting machinery inside the handler.
        void WriteSignalLine(ID type, const char* text)
        {
            if (macro_logContext.severity > type || Log::WriteScope::IsWriting() ||
                Runtime::Application::s_instance == nullptr)
            {
                return;
            }
            if (Log::Logger* logger = Runtime::Application::s_instance->m_logSystem.get())
            {
                logger->WriteFromSignal(Log::StreamID::System, type, text);
            }
        }

        struct SignalReport
        {
            const char* text;
            ID type;
            bool toStandardError = true;
        };

        SignalReport DescribeSignal(int signal, bool unhandledException, bool aborting)
        {
            switch (signal)
            {
            case SIGINT:
                return {"Signal 'SIGINT' was raised (most likely by an user, script, etc.) to initiate an interruption "
                        "of program execution.",
                        ID::Warning};
            case SIGILL:
                return {"Signal 'SIGILL' was raised to due to an invalid instruction. Executable may be invalid.",
                        ID::Error};
            case SIGABRT:
                if (aborting)
                {
                    return {"Shutting down due to a forced abortion or error.", ID::Info, false};
                }
                return {unhandledException
                            ? "Signal 'SIGABRT' was raised due to an abnormal condition like an unhandled exception."
                            : "Signal 'SIGABRT' was raised due to an unknown abnormal condition.",
                        ID::Error};
            case SIGFPE:
                return {"Signal 'SIGFPE' was raised to due to an erronouse arithmetic operation such as a divide by "
                        "zero.",
                        ID::Error};
            case SIGSEGV:
                return {"Signal 'SIGSEGV' was raised due to an invalid memory access (segmentation fault).", ID::Error};
            case SIGTERM:
                return {unhandledException
                            ? "Signal 'SIGTERM' was raised to terminate the program due to an unhandled exception."
                            : "Signal 'SIGTERM' was raised to terminate the program due to an unknown reason.",
                        ID::Error};
            default: return {"Unknown signal was raised.", ID::Error};
            }
        }

        bool IsFaultSignal(int signal)
        {
            return signal == SIGSEGV || signal == SIGILL || signal == SIGFPE;
        }

        // A fault handler that returns runs the faulting instruction again and faults again,
        // for ever; a signal sent while the process is ending would let it go on. The signal
        // is blocked while its handler runs, so the re-raised one arrives with the default
        // action right after the handler returns.
        void EndByDefaultAction(int signal)
        {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
    }

    // Built before every ordinary static, so that assertions raised while other statics are
    // built (a second application object, for one) find the handler ready.
    ErrorHandler ErrorHandler::s_instance __attribute__((init_priority(101)));

    ErrorHandler::ErrorHandler()
    {
        // The time zone is loaded now, while nothing can interrupt the loading: a handler that
        // loaded it could find the interrupted code inside malloc.
        tzset();
        std::set_terminate(TerminationHandler);
        if (std::get_terminate() != TerminationHandler)
        {
            WriteToStandardError("Failed to register termination handler.\n");
        }
        // The signal stack serves the thread that builds the handler, the main thread.
        UseSignalStack(s_mainSignalStack, nullptr);
        for (int signal : {SIGTERM, SIGSEGV, SIGINT, SIGILL, SIGABRT, SIGFPE})
        {
            InstallSignalHandler(signal);
        }
    }

    // The handlers stay installed: they may still report while other statics are destroyed.
    ErrorHandler::~ErrorHandler() = default;

    ThreadSignalStack::ThreadSignalStack()
    {
        void* memory = mmap(nullptr, s_signalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
        {
            return;
        }
        m_memory = memory;
        UseSignalStack(m_memory, &m_previous);
    }

    // The thread is not on the stack here: no handler runs while its code does.
    ThreadSignalStack::~ThreadSignalStack()
    {
        if (m_memory == nullptr)
        {
            return;
        }
        sigaltstack(&m_previous, nullptr);
        munmap(m_memory, s_signalStackSize);
    }

    bool ErrorHandler::Initialize(Runtime::Application& application)
    {
        // Without a user folder reports reach standard error only: no dump file is written,
        // and none into the current folder.
        if (application.m_configCache.m_userFolder.empty())
        {
            m_dumpFolder.clear();
            m_name = application.m_name;
            m_dumpFilesDisabled = true;
            ResetComposer();
            return true;
        }
        const std::filesystem::path folder =
            std::filesystem::path(Utilities::WideToUtf8(application.m_configCache.m_userFolder)) / "Logs";
        if (!std::filesystem::exists(folder) && !std::filesystem::create_directories(folder))
        {
            m_dumpFolder.clear();
            return false;
        }
        m_dumpFolder = Utilities::Utf8ToWide(folder.string());
        m_name = application.m_name;
        m_dumpFilesDisabled = false;
        ResetComposer();
        return true;
    }

    bool ErrorHandler::GenerateDumpingFilePath(long time, std::wstring& path) const
    {
        return ForEachDumpFileCandidate(time, [&](const std::filesystem::path& candidate) {
            // A dangling symbolic link takes its name too.
            std::error_code error;
            if (std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            {
                return false;
            }
            path = Utilities::Utf8ToWide(candidate.string());
            return true;
        });
    }

    bool ErrorHandler::ForEachDumpFileCandidate(long time,
                                                const std::function<bool(const std::filesystem::path&)>& take) const
    {
        std::error_code error;
        const std::filesystem::path folder = m_dumpFolder.empty()
                                                 ? std::filesystem::current_path(error)
                                                 : std::filesystem::path(Utilities::WideToUtf8(m_dumpFolder));
        const std::time_t seconds = time;
        std::tm local{};
        localtime_r(&seconds, &local);
        char stamp[64];
        std::strftime(stamp, sizeof(stamp), "%FT%H-%M-%S", &local);
        const std::string base = Utilities::WideToUtf8(m_name) + (m_name.empty() ? "ERROR_" : "_ERROR_") + stamp;
        for (long n = 0; n <= 999999; ++n)
        {
            if (take(folder / (n == 0 ? base + ".log" : base + "_" + std::to_string(n) + ".log")))
            {
                return true;
            }
        }
        return false;
    }

    // The file is created exclusively, so a name that is taken, by a dangling symbolic link
    // too, is passed over for the next suffix and nothing is written through a link. Another
    // failure to create it drops the file part of the report.
    bool ErrorHandler::CreateDumpFile(long time, FileSystem::FileDescriptor& file) const
    {
        if (m_dumpFilesDisabled)
        {
            return true;
        }
        return ForEachDumpFileCandidate(time, [&](const std::filesystem::path& candidate) {
            const int descriptor =
                ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            const bool taken = descriptor < 0 && errno == EEXIST;
            file = FileSystem::FileDescriptor(descriptor);
            return !taken;
        });
    }

    void ErrorHandler::OnAssertion(const Assertion& assertion)
    {
        const long time = CurrentTime();
        FileSystem::FileDescriptor dumpFile;
        if (!CreateDumpFile(time, dumpFile))
        {
            std::terminate();
        }
        const SourceLocation& location = *assertion.location;
        std::ostringstream text;
        text << "Assertion: " << OrEmpty(assertion.condition) << "\n"
             << "\tMessage: " << OrEmpty(assertion.message) << "\n"
             << "\n"
             << "Callstack:" << "\n"
             << "\t[0]: " << OrEmpty(location.file) << " at " << location.line << ": " << OrEmpty(location.function)
             << "\n";
        WriteDumpFile(dumpFile, text.view());
        WriteToStandardError(text.view());
        WriteReportLine<ID::Critical>(m_logger, "Condition: '", OrEmpty(assertion.condition), "' in file '",
                                      OrEmpty(location.file), "', line '", location.line, "', function '",
                                      OrEmpty(location.function), "' with message: ", OrEmpty(assertion.message));
        m_aborting = true;
        std::terminate();
    }

    void ErrorHandler::OnException(const std::exception& exception, bool handled)
    {
        const long time = CurrentTime();
        FileSystem::FileDescriptor dumpFile;
        const char* prefix = BeginExceptionReport(time, handled, dumpFile);
        const char* message = OrEmpty(exception.what());
        std::ostringstream text;
        text << prefix << "std::exception" << "\n"
             << "\tMessage: " << message << "\n";
        WriteToStandardError(text.view());
        WriteDumpFile(dumpFile, text.view());
        WriteReportLine<ID::Error>(m_logger, "Exception: 'std::exception' with message: ", message);
        ResetComposer();
    }

    void ErrorHandler::OnException(const Exception& exception)
    {
        const long time = CurrentTime();
        const ErrorCode code = exception.GetErrorCode();
        const bool handled = exception.IsHandled();
        exception.ComposeMessage(m_messageComposer);
        m_messageComposer.flush();
        m_lastMessage = m_messageComposer.str();
        FileSystem::FileDescriptor dumpFile;
        const char* prefix = BeginExceptionReport(time, handled, dumpFile);
        const char* name = OrEmpty(exception.GetName());
        const char* file = OrEmpty(exception.GetFileName());
        const char* function = OrEmpty(exception.GetFunctionName());
        std::ostringstream text;
        text << prefix << name << "\n"
             << "\tMessage: " << m_lastMessage << "\n"
             << "\tCode:    " << code.ToString() << "\n"
             << "\n"
             << "Callstack:" << "\n"
             << "\t[0]: " << file << " at " << exception.GetLine() << ": " << function << "\n";
        WriteToStandardError(text.view());
        WriteDumpFile(dumpFile, text.view());
        WriteReportLine<ID::Error>(m_logger, "Exception: '", name, "' in file '", file, "', line '",
                                   exception.GetLine(), "', function '", function,
                                   "' with message: ", m_lastMessage);
        ResetComposer();
    }

    const char* ErrorHandler::BeginExceptionReport(long time, bool handled, FileSystem::FileDescriptor& file)
    {
        if (!CreateDumpFile(time, file))
        {
            Abandon();
        }
        if (!handled)
        {
            m_unhandledException = true;
        }
        return handled ? "Exception: " : "Unhandled Exception: ";
    }

    void ErrorHandler::ResetComposer()
    {
        m_messageComposer.str({});
        m_messageComposer.clear();
    }

    void ErrorHandler::OnSignal(int signal)
    {
        // The handler may return into the interrupted code, which must find errno unchanged.
        const int savedErrno = errno;
        const bool aborting = m_aborting;
        const SignalReport report = DescribeSignal(signal, m_unhandledException, aborting);
        if (report.toStandardError)
        {
            WriteToStandardError(report.text);
            WriteToStandardError("\n");
        }
        WriteSignalLine(report.type, report.text);

        if (aborting)
        {
            // The process is already ending. Going on, into the exception checks below, would
            // abort again from within this handler, and again, until the stack overflows.
            EndByDefaultAction(signal);
        }
        else if (std::uncaught_exceptions() != 0)
        {
            static constexpr const char* detected = "Signal handler detected unhandled exceptions.";
            WriteToStandardError(detected);
            WriteToStandardError("\n");
            WriteSignalLine(ID::Error, detected);
            if (!ReportCurrentException())
            {
                // Nothing to rethrow: end as a rethrow of nothing would, without the rethrow.
                m_aborting = true;
                std::terminate();
            }
            if (IsFaultSignal(signal))
            {
                EndByDefaultAction(signal);
            }
        }
        else
        {
            m_aborting = true;
            std::abort();
        }
        errno = savedErrno;
    }

    void ErrorHandler::OnTermination()
    {
        if (!m_terminating)
        {
            m_terminating = true;
            ReportCurrentException();
        }
        std::abort();
    }

    bool ErrorHandler::ReportCurrentException()
    {
        // Rethrowing a null exception pointer is undefined: with nothing in flight there is
        // nothing to report.
        const std::exception_ptr current = std::current_exception();
        if (!current)
        {
            return false;
        }
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& exception)
        {
            OnException(exception, false);
        }
        catch (const Exception& exception)
        {
            OnException(exception);
        }
        catch (...)
        {
            // A foreign type carries nothing that a report could print.
        }
        return true;
    }

    void ErrorHandler::Abandon()
    {
        m_terminating = true;
        std::terminate();
    }
}
