/*
 * Tests how the runtime Application ends and handles events by reaching into its members directly.
 * A fixture puts a started logger in the application's log-system handle, and the tests then drive
 * ShutdownSystems, OnPostSystemInitialization and destruction. They check the logger's file state
 * and the error handler's process-wide logger pointer. Broken invariants are checked as death
 * tests that match the assertion report printed to standard error. Because the error handler's
 * instance is shared by all tests, the fixture clears its logger on teardown, and the last test
 * builds and destroys its own application.
 */
#include "Support/CapturedOutput.hpp"
#include "Support/LoggerFixture.hpp"
#include "System/Error/ErrorHandler.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Runtime/Events.hpp"
#include "System/Threads/Thread.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace
{
    using namespace Orvia::System;
    using Orvia::Tests::InfoLine;
    using Orvia::Tests::LiteralPattern;
    using Runtime::Application;

    // The report of a failed assertion on standard error.
    std::string AssertionPattern(const std::string& condition, const std::string& message)
    {
        // The report spans two lines, with the message indented by a tab, and goes through
        // LiteralPattern for use as an EXPECT_DEATH pattern.
        return LiteralPattern("Assertion: " + condition + "\n\tMessage: " + message);
    }

    class ApplicationTest : public Orvia::Tests::LoggerTest
    {
    protected:
        // Tests below hand loggers that live only as long as the test to the process-wide error
        // handler, so clearing the pointer keeps a later test from reaching a destroyed logger.
        ~ApplicationTest() override { Error::ErrorHandler::s_instance.m_logger = nullptr; }

        // Hands the application a started logger, as its system creation does.
        Log::Logger& InstallLogger()
        {
            m_config = MakeConfig();
            // The handle frees the logger through Application::Destruct rather than a plain
            // delete.
            m_application.m_logSystem = Runtime::SystemHandle<Log::Logger>(
                new Log::Logger, [](Log::Logger* logger) { Application::Destruct(logger); });
            Start(*m_application.m_logSystem, m_config);
            return *m_application.m_logSystem;
        }

        Log::LoggerConfig m_config;
    };

    TEST_F(ApplicationTest, ShutdownClosesTheLogFileAndLaterLinesReachStandardOutputOnly)
    {
        Log::Logger& logger = InstallLogger();
        // ShutdownSystems asserts that it runs on the recorded main thread, so the current thread
        // is recorded first.
        m_application.m_mainThread = Threads::ThreadManager::GetMainThread();

        m_application.ShutdownSystems();

        EXPECT_FALSE(logger.m_fileOpen);
        EXPECT_FALSE(logger.m_file.is_open());
        // Capturing starts only after shutdown, so shutdown's own output is not part of the
        // comparison.
        Orvia::Tests::CapturedOutput captured;
        logger.Write<Log::StreamID::System, Log::MessageType::Info>("after the end");
        EXPECT_EQ(captured.Take(), InfoLine("after the end"));
        // The line must be absent from the log file, which shows that writes after shutdown no
        // longer reach the closed file.
        EXPECT_EQ(ReadLog(Orvia::Tests::s_testFileName).find("after the end"), std::string::npos);
    }

    TEST_F(ApplicationTest, ShutdownOffTheMainThreadIsABrokenInvariant)
    {
        m_application.m_mainThread = Threads::ThreadManager::GetMainThread();

        // A thread without a record of its own.
        EXPECT_DEATH(
            {
                std::thread other([this] { m_application.ShutdownSystems(); });
                other.join();
            },
            AssertionPattern("pointer != nullptr", "Invalid null-pointer dereferenciation."));

        // A thread whose record is not the main thread's.
        Threads::Thread otherRecord;
        // A local Thread record that is not the current thread's makes the main-thread check fail.
        m_application.m_mainThread = &otherRecord;
        EXPECT_DEATH(m_application.ShutdownSystems(),
                     AssertionPattern("m_mainThread == nullptr || m_mainThread == &Threads::Thread::GetCurrent()",
                                      "Must be called from main thread."));
        // Cleared so the application holds no pointer to otherRecord once it goes out of scope.
        m_application.m_mainThread = nullptr;
    }

    TEST_F(ApplicationTest, InitialisedLoggerIsHandedToTheErrorHandler)
    {
        Log::Logger logger;
        Threads::ThreadManager threadManager;

        // An event whose system is the thread manager rather than a logger must leave the error
        // handler's logger unset.
        Runtime::PostSystemInitializationEvent other{&threadManager};
        m_application.OnPostSystemInitialization(m_application, other);
        EXPECT_EQ(Error::ErrorHandler::s_instance.m_logger, nullptr);

        Runtime::PostSystemInitializationEvent event{&logger};
        m_application.OnPostSystemInitialization(m_application, event);
        EXPECT_EQ(Error::ErrorHandler::s_instance.m_logger, &logger);
    }

    TEST_F(ApplicationTest, EventFromAnotherApplicationIsABrokenInvariant)
    {
        Log::Logger logger;
        Runtime::PostSystemInitializationEvent event{&logger};
        // The statement runs in the death-test child process, so swapping s_instance there does
        // not disturb this process's application.
        EXPECT_DEATH(
            {
                // Only one application may exist at a time; make room for a second one.
                Application::s_instance = nullptr;
                Application other{L"Other"};
                Application::s_instance = &m_application;
                m_application.OnPostSystemInitialization(other, event);
            },
            AssertionPattern("&sender == this", "Event from different application instance shall not be received."));
    }

    TEST_F(ApplicationTest, DestroyingAnotherObjectThanTheInstanceIsABrokenInvariant)
    {
        // Destroying other while s_instance points at the fixture's application trips the instance
        // check in the destructor.
        EXPECT_DEATH(
            {
                Application::s_instance = nullptr;
                {
                    Application other{L"Other"};
                    Application::s_instance = &m_application;
                }
            },
            AssertionPattern("s_instance == this", "Instance must match."));
    }
}

namespace
{
    // Reports made after the application object is gone (by other statics' destructors at
    // exit) must not reach its destroyed logger.
    TEST(ApplicationEnd, DestroyedApplicationTakesItsLoggerFromTheErrorHandler)
    {
        // Runs without the fixture so that the test owns the application and can destroy it.
        auto application = std::make_unique<Application>(L"OrviaTests");
        application->m_logSystem = Runtime::SystemHandle<Log::Logger>(
            new Log::Logger, [](Log::Logger* logger) { Application::Destruct(logger); });
        Runtime::PostSystemInitializationEvent event{application->m_logSystem.get()};
        application->OnPostSystemInitialization(*application, event);
        ASSERT_EQ(Error::ErrorHandler::s_instance.m_logger, application->m_logSystem.get());

        // Destroying the application must take its logger back from the error handler, leaving the
        // pointer null instead of dangling.
        application.reset();
        EXPECT_EQ(Error::ErrorHandler::s_instance.m_logger, nullptr);
    }
}
