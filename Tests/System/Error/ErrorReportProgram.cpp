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
#include "System/Runtime/Application.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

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

    // Hands the handler a logger that writes every stream to standard output.
    void AttachReportLogger(Runtime::Application& application)
    {
        Log::Logger& logger = Orvia::Tests::AttachLogger(application);
        logger.m_streamMask = static_cast<std::uint32_t>(Log::StreamID::All);
        Error::ErrorHandler::s_instance.m_logger = &logger;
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
