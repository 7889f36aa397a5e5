#include "System/Error/ErrorHandler.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Utilities/WideString.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Error
{
    namespace
    {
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
    }

    ErrorHandler ErrorHandler::s_instance;

    ErrorHandler::ErrorHandler()
    {
        std::set_terminate(TerminationHandler);
        if (std::get_terminate() != TerminationHandler)
        {
            std::cerr << "Failed to register termination handler." << std::endl;
        }
        for (int signal : {SIGTERM, SIGSEGV, SIGINT, SIGILL, SIGABRT, SIGFPE})
        {
            std::signal(signal, SignalHandler);
        }
    }

    ErrorHandler::~ErrorHandler() = default;

    bool ErrorHandler::Initialize(Runtime::Application& application)
    {
        const std::filesystem::path folder =
            std::filesystem::path(Utilities::WideToUtf8(application.m_configCache.m_userFolder)) / "Logs";
        if (!std::filesystem::exists(folder) && !std::filesystem::create_directories(folder))
        {
            m_dumpFolder.clear();
            return false;
        }
        m_dumpFolder = Utilities::Utf8ToWide(folder.string());
        m_name = application.m_name;
        m_messageComposer.str({});
        m_messageComposer.clear();
        return true;
    }

    bool ErrorHandler::GenerateDumpingFilePath(long time, std::wstring& path) const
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
            const std::filesystem::path candidate =
                folder / (n == 0 ? base + ".log" : base + "_" + std::to_string(n) + ".log");
            if (!std::filesystem::exists(candidate, error))
            {
                path = Utilities::Utf8ToWide(candidate.string());
                return true;
            }
        }
        return false;
    }

    void ErrorHandler::WriteDumpFile(const std::string& text, long time)
    {
        std::wstring path;
        if (!GenerateDumpingFilePath(time, path))
        {
            return;
        }
        std::ofstream file(Utilities::WideToUtf8(path), std::ios::trunc);
        file << text;
    }

    void ErrorHandler::OnAssertion(const Assertion& assertion)
    {
        const long time = CurrentTime();
        std::wstring path;
        if (!GenerateDumpingFilePath(time, path))
        {
            std::terminate();
        }
        std::ostringstream text;
        text << "Assertion: " << assertion.condition << "\n"
             << "\tMessage: " << assertion.message << "\n"
             << "\n"
             << "Callstack:" << "\n"
             << "\t[0]: " << assertion.location->file << " at " << assertion.location->line << ": "
             << assertion.location->function << "\n";
        {
            std::ofstream file(Utilities::WideToUtf8(path), std::ios::trunc);
            file << text.str();
        }
        std::cerr << text.str() << std::flush;
        m_aborting = true;
        std::terminate();
    }

    void ErrorHandler::OnException(const std::exception& exception, bool handled)
    {
        const long time = CurrentTime();
        if (!handled)
        {
            m_unhandledException = true;
        }
        std::ostringstream text;
        text << (handled ? "Exception: " : "Unhandled Exception: ") << "std::exception" << "\n"
             << "\tMessage: " << exception.what() << "\n";
        std::cerr << text.str() << std::flush;
        WriteDumpFile(text.str(), time);
    }

    void ErrorHandler::OnException(const Exception& exception)
    {
        const long time = CurrentTime();
        const ErrorCode code = exception.GetErrorCode();
        exception.ComposeMessage(m_messageComposer);
        m_lastMessage = m_messageComposer.str();
        if (!exception.IsHandled())
        {
            m_unhandledException = true;
        }
        std::ostringstream text;
        text << (exception.IsHandled() ? "Exception: " : "Unhandled Exception: ") << exception.GetName() << "\n"
             << "\tMessage: " << m_lastMessage << "\n"
             << "\tCode:    " << code.ToString() << "\n"
             << "\n"
             << "Callstack:" << "\n"
             << "\t[0]: " << exception.GetFileName() << " at " << exception.GetLine() << ": "
             << exception.GetFunctionName() << "\n";
        std::cerr << text.str() << std::flush;
        WriteDumpFile(text.str(), time);
        m_messageComposer.str({});
        m_messageComposer.clear();
    }

    void ErrorHandler::OnSignal(int signal)
    {
        if (signal == SIGABRT && m_aborting)
        {
            return;
        }
        std::cerr << "Signal " << signal << " was raised." << std::endl;
        if (!m_aborting)
        {
            m_aborting = true;
            std::abort();
        }
    }

    void ErrorHandler::OnTermination()
    {
        if (std::current_exception())
        {
            try
            {
                std::rethrow_exception(std::current_exception());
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
            }
        }
        std::abort();
    }
}
