// Runs one error report scenario of the error handler inside a real application; the tests
// check what it leaves on standard error, in its dump files and in its end.
//
// Usage: ErrorReportProgram <mode> [signal name]
// Before each throw or assertion of its own it prints "<line> <function>" of that site.

#include "Support/TestLogger.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"
#include "System/Log/LoggerConfig.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Threads/Thread.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include <sys/resource.h>

ORVIA_LOG_CONTEXT(System);

#define PRINT_NEXT_SITE() (std::cout << __LINE__ + 1 << ' ' << __func__ << std::endl)

namespace
{
    using namespace Orvia::System;

    std::string s_mode;
    int s_signal = 0;

    int SignalByName(const std::string& name)
    {
        static const std::map<std::string, int> signals{{"TERM", SIGTERM}, {"INT", SIGINT}, {"SEGV", SIGSEGV},
                                                         {"ILL", SIGILL},   {"FPE", SIGFPE}, {"ABRT", SIGABRT}};
        const auto found = signals.find(name);
        return found != signals.end() ? found->second : 0;
    }

    // Reports that happen within one second go to numbered files; start right after a
    // second begins so that the three reports below surely share one.
    void WaitForFreshSecond()
    {
        using namespace std::chrono;
        const auto now = system_clock::now();
        std::this_thread::sleep_until(ceil<seconds>(now) + milliseconds(20));
    }

    void ReportHandled()
    {
        WaitForFreshSecond();
        try
        {
            throw std::runtime_error("Handled standard failure.");
        }
        catch (const std::exception& exception)
        {
            Error::ErrorHandler::s_instance.OnException(exception, true);
        }
        try
        {
            PRINT_NEXT_SITE();
            ORVIA_THROW(Error::LogFileInitializationError, "Failed to initialize log file.");
        }
        catch (const Error::Exception& exception)
        {
            exception.SetHandled();
        }
        try
        {
            PRINT_NEXT_SITE();
            ORVIA_THROW(Error::SystemCreationError, "LogSystem", GUID{0x4392DED52813410EULL, 0xA3BB393A4153F1F9ULL});
        }
        catch (const Error::Exception& exception)
        {
            exception.SetHandled();
        }
        std::cout << "continued" << std::endl;
    }

    void ThrowUnhandled()
    {
        PRINT_NEXT_SITE();
        ORVIA_THROW(Error::StartupError, "Startup went wrong.");
    }

    void Assert()
    {
        const int value = 1;
        PRINT_NEXT_SITE();
        ORVIA_ASSERT(value + value == 3, "Arithmetic is broken.");
    }

    // The faults below are the point: the undefined-behaviour sanitizer must let them reach
    // the processor, which raises the signal under test.
    __attribute__((no_sanitize("undefined"))) void Segfault()
    {
        // Volatile on both levels: otherwise the compiler may drop a store it can prove faults.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }

    __attribute__((no_sanitize("undefined"))) void DivideByZero()
    {
        volatile int zero = 0;
        volatile int one = 1;
        volatile int result = one / zero;
        (void)result;
    }

    volatile int s_depthLimit = -1;

    // Recurses until the stack runs out: each call keeps a kilobyte of it and works after its
    // inner call returns, so that no call can replace its caller's frame.
    int Recurse(int depth)
    {
        volatile char frame[1024];
        frame[0] = static_cast<char>(depth);
        if (depth == s_depthLimit)
        {
            return frame[0];
        }
        return Recurse(depth + 1) + frame[0];
    }

    // A bounded main stack, also where the shell lifted the limit: the main thread's stack grows
    // up to it. Other threads' stacks have glibc's fixed size, set when the process started.
    void BoundTheStacks()
    {
        rlimit limit{};
        getrlimit(RLIMIT_STACK, &limit);
        if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (rlim_t{8} << 20))
        {
            limit.rlim_cur = rlim_t{8} << 20;
            setrlimit(RLIMIT_STACK, &limit);
        }
    }

    void OverflowTheStack()
    {
        BoundTheStacks();
        std::cout << Recurse(0) << std::endl;
    }

    class OverflowingWork : public Threads::ThreadEntryPointCallback
    {
    public:
        void Run() override { std::cout << Recurse(0) << std::endl; }
    };

    // The overflow happens on a thread the framework started; the main thread waits.
    void OverflowAThreadsStack()
    {
        BoundTheStacks();
        Threads::Thread thread;
        thread.Initialize(1, 1);
        thread.Start(std::make_unique<OverflowingWork>(), [](Threads::Thread&) {});
        for (;;)
        {
            pause();
        }
    }

    // A terminate handler of the program's own that faults: the fault arrives while the
    // error handler is already ending the process.
    void FaultWhileAborting()
    {
        std::set_terminate([] {
            Segfault();
            std::abort();
        });
        PRINT_NEXT_SITE();
        ORVIA_ASSERT(s_mode.empty(), "Mode must be empty.");
    }

    struct RaiseOnUnwind
    {
        ~RaiseOnUnwind() { std::raise(s_signal); }
    };

    // The signal arrives while one exception is being handled and another unwinds.
    void SignalWhileUnwinding()
    {
        try
        {
            throw std::runtime_error("Being handled.");
        }
        catch (const std::exception&)
        {
            try
            {
                const RaiseOnUnwind raiser;
                throw 1;
            }
            catch (int)
            {
            }
        }
        std::cout << "continued" << std::endl;
    }

    // An assertion or a signal while an exception unwinds and none is being handled: there
    // is nothing to report as the exception, and the process must still end.
    struct AssertOnUnwind
    {
        ~AssertOnUnwind()
        {
            PRINT_NEXT_SITE();
            ORVIA_ASSERT(s_mode.empty(), "Mode must be empty.");
        }
    };

    template <typename Unwinder>
    void FailWhileUnwinding()
    {
        try
        {
            const Unwinder unwinder;
            throw std::runtime_error("Unwinding.");
        }
        catch (const std::exception&)
        {
        }
        std::cout << "continued" << std::endl;
    }

    // Hands the handler a logger that writes every stream to standard output.
    Log::Logger& AttachReportLogger(Runtime::Application& application)
    {
        Log::Logger& logger = Orvia::Tests::AttachLogger(application);
        logger.m_streamMask = static_cast<std::uint32_t>(Log::StreamID::All);
        Error::ErrorHandler::s_instance.m_logger = &logger;
        return logger;
    }

    // Hands the application a started logger with its log file in the user folder, as its
    // system creation does.
    Log::Logger& AttachFileLogger(Runtime::Application& application)
    {
        Log::Logger& logger = Orvia::Tests::AttachLogger(application);
        Log::LoggerConfig config;
        config.SetDefaults();
        logger.Initialize(&config);
        std::cout << "log file " << logger.GetLogFilePath().string() << std::endl;
        return logger;
    }

    // The logger's shutdown holds its file lock while it closes the file; a signal then
    // arrives on the same thread or, while another thread holds the lock, on this one.
    void SignalWhileTheLogLockIsHeld(Log::Logger& logger, bool sameThread)
    {
        if (sameThread)
        {
            const std::unique_lock lock(logger.m_fileMutex);
            std::raise(s_signal);
            return;
        }
        std::promise<void> locked;
        std::thread holder([&] {
            const std::unique_lock lock(logger.m_fileMutex);
            locked.set_value();
            for (;;)
            {
                pause();
            }
        });
        locked.get_future().wait();
        holder.detach();
        std::raise(s_signal);
    }

    // malloc_stats prints to stderr while it holds the main heap's lock: a stream whose
    // write raises the signal delivers it while this thread is inside the allocator, where
    // any allocation of the handler would wait on that lock for ever.
    bool s_raisedInsideMalloc = false;
    // Standard error while malloc_stats runs: a sanitizer's allocator prints its own
    // statistics straight to the descriptor, which must not mix with the report.
    int s_standardError = -1;

    void RestoreStandardError()
    {
        if (s_standardError >= 0)
        {
            dup2(s_standardError, STDERR_FILENO);
            close(s_standardError);
            s_standardError = -1;
        }
    }

    ssize_t RaiseOnWrite(void*, const char*, size_t size)
    {
        if (!s_raisedInsideMalloc)
        {
            s_raisedInsideMalloc = true;
            RestoreStandardError();
            std::raise(s_signal);
        }
        return static_cast<ssize_t>(size);
    }

    void SignalInsideMalloc()
    {
        // A single-threaded process allocates without taking the heap's lock; the programs
        // have threads of their own.
        std::thread([] {
            for (;;)
            {
                pause();
            }
        }).detach();
        cookie_io_functions_t functions{};
        functions.write = RaiseOnWrite;
        stderr = fopencookie(nullptr, "w", functions);
        setvbuf(stderr, nullptr, _IONBF, 0);
        s_standardError = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
        malloc_stats();
        RestoreStandardError();
        // An allocator of another kind (a sanitizer's) prints nothing: raise it here instead.
        if (!s_raisedInsideMalloc)
        {
            std::cout << "not inside malloc" << std::endl;
            std::raise(s_signal);
        }
    }

    void ReportLogged()
    {
        try
        {
            PRINT_NEXT_SITE();
            ORVIA_THROW(Error::StartupError, "Startup went wrong.");
        }
        catch (const Error::Exception& exception)
        {
            exception.SetHandled();
        }
        Assert();
    }

    class ReportApplication : public Runtime::Application
    {
    public:
        ReportApplication() : Application(L"ErrorReportProgram") {}

        void Main(const Runtime::ApplicationParameters&) override
        {
            if (s_mode == "assert")
            {
                Assert();
            }
            else if (s_mode == "logged")
            {
                AttachReportLogger(*this);
                ReportLogged();
            }
            else if (s_mode == "unhandled")
            {
                ThrowUnhandled();
            }
            else if (s_mode == "handled")
            {
                ReportHandled();
                std::raise(SIGTERM);
            }
            else if (s_mode == "unhandled-report")
            {
                Error::ErrorHandler::s_instance.OnException(std::runtime_error("Reported as unhandled."), false);
                std::raise(SIGTERM);
            }
            else if (s_mode == "raise")
            {
                std::raise(s_signal);
            }
            else if (s_mode == "segfault")
            {
                Segfault();
            }
            else if (s_mode == "divide")
            {
                DivideByZero();
            }
            else if (s_mode == "fault-while-aborting")
            {
                FaultWhileAborting();
            }
            else if (s_mode == "signal-while-unwinding")
            {
                SignalWhileUnwinding();
            }
            else if (s_mode == "assert-while-unwinding-nothing-handled")
            {
                FailWhileUnwinding<AssertOnUnwind>();
            }
            else if (s_mode == "signal-while-unwinding-nothing-handled")
            {
                FailWhileUnwinding<RaiseOnUnwind>();
            }
            else if (s_mode == "signal-logged")
            {
                AttachFileLogger(*this);
                std::raise(s_signal);
            }
            else if (s_mode == "stack-overflow")
            {
                AttachFileLogger(*this);
                OverflowTheStack();
            }
            else if (s_mode == "stack-overflow-in-thread")
            {
                AttachFileLogger(*this);
                OverflowAThreadsStack();
            }
            else if (s_mode == "signal-while-log-locked-same-thread")
            {
                SignalWhileTheLogLockIsHeld(AttachFileLogger(*this), true);
            }
            else if (s_mode == "signal-while-log-locked-other-thread")
            {
                SignalWhileTheLogLockIsHeld(AttachFileLogger(*this), false);
            }
            else if (s_mode == "signal-inside-malloc")
            {
                AttachReportLogger(*this);
                SignalInsideMalloc();
            }
            else
            {
                std::cerr << "Unknown mode '" << s_mode << "'." << std::endl;
                m_exitCode = 2;
            }
        }
    };

    ReportApplication s_application;
}

int main(int argc, char** argv)
{
    s_mode = argc > 1 ? argv[1] : "";
    s_signal = argc > 2 ? SignalByName(argv[2]) : 0;
    // Other copies of this program are tests running in parallel: leave them alone.
    const Runtime::ApplicationParameters parameters{};
    Runtime::Application::Run(parameters);
    return s_application.m_exitCode;
}
