/*
 * Tests a single Thread record outside any manager, through its life from claim to hand-back. It
 * checks the errors raised when Initialize, Start or Reset does not fit the record's state. It
 * also checks where the work and the on-finished function run and how exceptions from the work are
 * reported. RecordingWork notes, as it runs, the current record and where its m_thread points. The
 * fixture's Start turns the on-finished call into a future carrying what that call saw. When
 * asked, it also hands the record back with Reset, which only the record's own worker thread may
 * call.
 */
#include "Support/CapturedOutput.hpp"
#include "Support/FrameworkTest.hpp"
#include "Support/TestLogger.hpp"
#include "System/Error/Exception.hpp"
#include "System/Log/ContextRegistry.hpp"
#include "System/Log/Log.hpp"
#include "System/Threads/Thread.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

ORVIA_LOG_CONTEXT(System);

namespace
{
    using namespace Orvia::System;
    using Orvia::Tests::LiteralPattern;
    using Threads::Thread;
    using Threads::ThreadEntryPointCallback;
    using Status = Thread::Status;

    // Work that records where and how it ran, and optionally throws.
    class RecordingWork : public ThreadEntryPointCallback
    {
    public:
        // destroyed, when given, is set to true as the work is destroyed, so a test can see when
        // the record lets go of it.
        explicit RecordingWork(std::function<void()> action = {}, bool* destroyed = nullptr)
            : m_action(std::move(action)), m_destroyed(destroyed)
        {
        }
        ~RecordingWork() override
        {
            if (m_destroyed != nullptr)
            {
                *m_destroyed = true;
            }
        }

        void Run() override
        {
            // Both are read on the worker thread: the record current there, and the record the
            // base class's m_thread points at.
            m_current = &Thread::GetCurrent();
            m_threadAtRun = m_thread;
            if (m_action)
            {
                m_action();
            }
        }

        std::function<void()> m_action;
        bool* m_destroyed;
        Thread* m_current = nullptr;
        Thread* m_threadAtRun = nullptr;
    };

    // Waits until the record reaches `status`.
    bool WaitForStatus(const Thread& thread, Status status)
    {
        return Orvia::Tests::WaitFor([&] { return thread.GetStatus() == status; });
    }

    // What the on-finished function saw, on the record's own thread.
    struct Finish
    {
        Status status;
        Thread* current;
        std::thread::id threadId;
    };

    class ThreadTest : public Orvia::Tests::FrameworkTest
    {
    protected:
        // Starts `work` on `thread` and answers what its on-finished function sees; the function
        // hands the record back when `reset` is set.
        std::future<Finish> Start(Thread& thread, std::unique_ptr<ThreadEntryPointCallback> work, bool reset = true)
        {
            // Held through shared_ptr because the on-finished function is stored as a
            // std::function, which must be copyable, while a promise can only be moved.
            auto promise = std::make_shared<std::promise<Finish>>();
            auto future = promise->get_future();
            thread.Start(std::move(work), [promise, reset](Thread& finished) {
                // Read before Reset, which clears the record's status and identity.
                Finish finish{finished.GetStatus(), Thread::s_currentThread, std::this_thread::get_id()};
                if (reset)
                {
                    finished.Reset();
                }
                promise->set_value(finish);
            });
            return future;
        }
    };

    // A thread test whose application has a logger that writes every System line, Debug
    // included, to standard output.
    class ThreadLogTest : public ThreadTest
    {
    protected:
        ThreadLogTest()
        {
            // Every context's severity is saved before UpdateContext may change it to suit the
            // attached logger; the destructor puts the saved values back for later tests.
            Log::Logger& logger = Orvia::Tests::AttachLogger(m_application);
            const auto system = static_cast<std::uint32_t>(Log::StreamID::System);
            logger.m_streamMask = system;
            logger.m_streamSeverities = {system, 0, 0, 0, 0, 0, 0};
            Log::ContextRegistry::ForEachContext([&](Log::Context& context) {
                m_severities[&context] = context.severity;
                Log::ContextRegistry::UpdateContext(context);
            });
        }

        ~ThreadLogTest() override
        {
            for (const auto& [context, severity] : m_severities)
            {
                context->severity = severity;
            }
        }

        std::map<Log::Context*, Log::MessageType::ID> m_severities;
    };

    TEST_F(ThreadLogTest, WorkThatThrowsIsReportedAsAnError)
    {
        // The returning work is the control: the error lines must appear only for the throwing
        // one.
        const std::pair<std::function<void()>, bool> cases[] = {
            {[] {}, false},
            {[] { throw std::runtime_error("work failed"); }, true},
        };
        for (const auto& [action, reported] : cases)
        {
            SCOPED_TRACE(reported ? "throwing" : "returning");
            Thread thread;
            thread.Initialize(0, 2);
            Orvia::Tests::CapturedOutput captured;
            Orvia::Tests::CapturedOutput capturedErrors{Orvia::Tests::StandardStream::Error};
            Start(thread, std::make_unique<RecordingWork>(action)).get();
            // The exception report goes to standard error and is discarded; only the log lines on
            // standard output are checked.
            capturedErrors.Take();
            const std::string output = captured.Take();
            EXPECT_EQ(output.find("Error: Thread finished with error.\n") != std::string::npos, reported) << output;
            // "] Error: " matches any Error-severity log line, so the returning case shows that
            // nothing at all was logged as an error.
            EXPECT_EQ(output.find("] Error: ") != std::string::npos, reported) << output;
        }
    }

    TEST_F(ThreadTest, NewRecordIsFreeWithoutIdentity)
    {
        Thread thread;
        EXPECT_EQ(thread.GetStatus(), Status::Free);
        EXPECT_EQ(thread.GetIndex(), 0xFFFF);
        EXPECT_EQ(thread.GetId(), 0U);
        EXPECT_FALSE(thread.IsInitialized());
        EXPECT_FALSE(thread.IsStarted());
    }

    TEST_F(ThreadTest, InitializeClaimsOnlyAFreeRecord)
    {
        Thread thread;
        // Claiming a Free record answers true and stores the given index and id.
        EXPECT_TRUE(thread.Initialize(4, 7));
        EXPECT_TRUE(thread.IsInitialized());
        EXPECT_EQ(thread.GetIndex(), 4);
        EXPECT_EQ(thread.GetId(), 7U);
        try
        {
            // A second claim on an Initialized record throws and leaves the index and id as the
            // first claim set them.
            thread.Initialize(5, 8);
            FAIL() << "a second claim was accepted";
        }
        catch (const Error::ErrorException<Error::CategoryID::ThreadInitialization, 1>& exception)
        {
            std::ostringstream message;
            exception.ComposeMessage(message);
            EXPECT_EQ(message.str(), "State of the thread doesn't allow initialize.");
            EXPECT_EQ(exception.GetErrorCode().GetValue(), 0x00000001012D0002ULL);
            EXPECT_STREQ(exception.GetFunctionName(), "Initialize");
        }
        EXPECT_EQ(thread.GetIndex(), 4);
        EXPECT_EQ(thread.GetId(), 7U);
    }

    TEST_F(ThreadTest, StartOnAnUnclaimedRecordTakesOverNothing)
    {
        Thread thread;
        std::unique_ptr<ThreadEntryPointCallback> work = std::make_unique<RecordingWork>();
        std::function<void(Thread&)> onFinished = [](Thread&) {};
        try
        {
            // Start on a Free record throws without taking either argument, so both remain with
            // the caller.
            thread.Start(std::move(work), std::move(onFinished));
            FAIL() << "an unclaimed record was started";
        }
        catch (const Error::ErrorException<Error::CategoryID::ThreadExecution, 1>& exception)
        {
            std::ostringstream message;
            exception.ComposeMessage(message);
            EXPECT_EQ(message.str(), "State of the thread doesn't allow start.");
            EXPECT_STREQ(exception.GetFunctionName(), "Start");
        }
        EXPECT_NE(work, nullptr);
        EXPECT_TRUE(static_cast<bool>(onFinished));
        EXPECT_EQ(thread.GetStatus(), Status::Free);
    }

    TEST_F(ThreadTest, ResetRefusesARecordThatHasNotFinished)
    {
        Thread thread;
        // Reset is refused on a Free record, and again once the same record has been claimed.
        for (const bool claimed : {false, true})
        {
            if (claimed)
            {
                thread.Initialize(0, 2);
            }
            try
            {
                thread.Reset();
                FAIL() << "reset accepted";
            }
            catch (const Error::ErrorException<Error::CategoryID::ThreadExecution, 1>& exception)
            {
                std::ostringstream message;
                exception.ComposeMessage(message);
                EXPECT_EQ(message.str(), "State of the thread doesn't allow reset.");
            }
        }
    }

    TEST_F(ThreadTest, WorkRunsOnItsOwnThreadAndHandsTheRecordBack)
    {
        Thread thread;
        thread.Initialize(3, 9);
        auto work = std::make_unique<RecordingWork>();
        RecordingWork* observed = work.get();
        // get() blocks until the on-finished function has run on the worker thread.
        const Finish finish = Start(thread, std::move(work)).get();

        // The record is current on the worker, and the work's m_thread points at it by the time
        // Run is called.
        EXPECT_EQ(observed->m_current, &thread);
        EXPECT_EQ(observed->m_threadAtRun, &thread);
        EXPECT_EQ(finish.status, Status::Finished);
        EXPECT_EQ(finish.current, &thread);
        EXPECT_NE(finish.threadId, std::this_thread::get_id());
        // Reset inside the on-finished function brought the record back to Free, with index 0xFFFF
        // and id 0.
        EXPECT_TRUE(WaitForStatus(thread, Status::Free));
        EXPECT_EQ(thread.GetIndex(), 0xFFFF);
        EXPECT_EQ(thread.GetId(), 0U);
    }

    // A record whose work ends at once is never set back to Started by the launching thread.
    TEST_F(ThreadTest, InstantWorkKeepsItsLaterStates)
    {
        // Repeated on 198 fresh records so that the worker often finishes before Start has
        // returned. Without Reset the record must read Finished both inside the on-finished
        // function and afterwards.
        for (Threads::ThreadID id = 2; id < 200; ++id)
        {
            Thread thread;
            ASSERT_TRUE(thread.Initialize(0, id));
            const Finish finish = Start(thread, std::make_unique<RecordingWork>(), false).get();
            ASSERT_EQ(finish.status, Status::Finished);
            ASSERT_EQ(thread.GetStatus(), Status::Finished);
        }
    }

    TEST_F(ThreadTest, ThrownWorkIsReportedAndStillFinishes)
    {
        struct Case
        {
            const char* name;
            std::function<void()> action;
            const char* report;
        };
        // The report names std::exception for a standard exception and Orvia::Exception for one
        // raised by ORVIA_THROW, followed by the message in each case.
        const Case cases[] = {
            {"standard", [] { throw std::runtime_error("work failed"); }, "Exception: std::exception\n\tMessage: work failed"},
            {"framework",
             [] { ORVIA_THROW(Error::ThreadManagementError, "framework work failed"); },
             "Exception: Orvia::Exception\n\tMessage: framework work failed"},
        };
        for (const Case& c : cases)
        {
            Thread thread;
            thread.Initialize(0, 2);
            Orvia::Tests::CapturedOutput capturedErrors{Orvia::Tests::StandardStream::Error};
            const Finish finish = Start(thread, std::make_unique<RecordingWork>(c.action)).get();
            const std::string errors = capturedErrors.Take();
            EXPECT_EQ(finish.status, Status::Finished) << c.name;
            EXPECT_NE(errors.find(c.report), std::string::npos) << c.name << ": " << errors;
        }
    }

    TEST_F(ThreadTest, StartingAgainJoinsTheEarlierThreadAndReplacesItsWork)
    {
        // Declared before the record, whose destruction destroys the second work.
        bool firstDestroyed = false;
        bool secondDestroyed = false;
        Thread thread;
        thread.Initialize(0, 2);
        Start(thread, std::make_unique<RecordingWork>(nullptr, &firstDestroyed)).get();
        ASSERT_TRUE(WaitForStatus(thread, Status::Free));
        // Handing the record back does not destroy its work.
        EXPECT_FALSE(firstDestroyed);

        thread.Initialize(0, 3);
        Start(thread, std::make_unique<RecordingWork>(nullptr, &secondDestroyed)).get();
        // Starting the record again joins the earlier finished thread and destroys the first work
        // as the second takes its place.
        EXPECT_TRUE(firstDestroyed);
        EXPECT_FALSE(secondDestroyed);
    }

    TEST_F(ThreadTest, GetCurrentWithoutARecordIsAnAssertion)
    {
        // A thread started directly with std::thread never gets a current record.
        EXPECT_DEATH(std::thread([] { Thread::GetCurrent(); }).join(),
                     LiteralPattern("Invalid null-pointer dereferenciation."));
        // After its record went back, a worker has no current record either.
        EXPECT_DEATH(
            {
                Thread thread;
                thread.Initialize(0, 2);
                thread.Start(std::make_unique<RecordingWork>(), [](Thread& finished) {
                    finished.Reset();
                    // Reset has just removed this worker's current record, so this call asserts.
                    // Meanwhile the main thread sits in a WaitFor that never succeeds, keeping the
                    // death-test process alive for the worker's assertion.
                    Thread::GetCurrent();
                });
                Orvia::Tests::WaitFor([] { return false; });
            },
            LiteralPattern("Invalid null-pointer dereferenciation."));
    }

    TEST_F(ThreadTest, ResetFromAnotherThreadIsAnAssertion)
    {
        // The on-finished function does not reset, so the record is Finished and still owned by
        // its worker when the main thread calls Reset.
        EXPECT_DEATH(
            {
                Thread thread;
                thread.Initialize(0, 2);
                Start(thread, std::make_unique<RecordingWork>(), false).get();
                thread.Reset();
            },
            LiteralPattern("Shall only be called from the owning thread!"));
    }

    TEST_F(ThreadTest, EntryPointAssertions)
    {
        // EntryPoint given null data asserts before running anything.
        EXPECT_DEATH(Thread::EntryPoint(nullptr), LiteralPattern("Parameter 'data' shall never be null."));
        // Setting m_thread beforehand makes the record's own assignment the second one, which
        // asserts.
        EXPECT_DEATH(
            {
                Thread thread;
                thread.Initialize(0, 2);
                auto work = std::make_unique<RecordingWork>();
                work->m_thread = &thread;
                Start(thread, std::move(work)).get();
            },
            LiteralPattern("Thread shall be set once only."));
    }
}
