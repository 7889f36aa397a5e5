/*
 * Tests how ORVIA_LOG statements filter in a file whose context is on the System stream. A
 * statement first compares its type with the file's context severity. It computes its arguments
 * only when the type passes and an application with a logger exists. A statement that passes with
 * no application at all aborts on an assertion. Counter records how often an argument was
 * computed, and LogAt turns a run-time type into the matching statement.
 */
#include "Support/TempFolder.hpp"
#include "Support/TestLogger.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <unistd.h>

ORVIA_LOG_CONTEXT(System);

namespace
{
    using namespace Orvia::System;
    using Log::MessageType::ID;

    // An argument that counts how often the statement computed it.
    struct Counter
    {
        int evaluations = 0;

        const char* Evaluate()
        {
            ++evaluations;
            return "argument";
        }
    };

    // Each statement's message type is fixed in its source, so a switch is needed to pick one from
    // a run-time value.
    void LogAt(ID type, Counter& counter)
    {
        switch (type)
        {
        case ID::Debug: ORVIA_LOG(System, Debug, counter.Evaluate()); break;
        case ID::Verbose: ORVIA_LOG(System, Verbose, counter.Evaluate()); break;
        case ID::Info: ORVIA_LOG(System, Info, counter.Evaluate()); break;
        case ID::Warning: ORVIA_LOG(System, Warning, counter.Evaluate()); break;
        case ID::Error: ORVIA_LOG(System, Error, counter.Evaluate()); break;
        case ID::Critical: ORVIA_LOG(System, Critical, counter.Evaluate()); break;
        case ID::Always: ORVIA_LOG(System, Always, counter.Evaluate()); break;
        }
    }

    enum class Setup
    {
        NoApplication,
        ApplicationWithoutLogger,
        ApplicationWithLogger,
    };

    struct StatementCase
    {
        ID severity;
        ID type;
        Setup setup;
        int evaluations;

        friend void PrintTo(const StatementCase& value, std::ostream* os) { *os << "severity " << int(value.severity) << ", type " << int(value.type) << ", setup " << int(value.setup); }
    };

    class LogStatementTest : public testing::TestWithParam<StatementCase>
    {
    protected:
        // macro_logContext is one object for the whole file. Resetting it stops one case's
        // severity from reaching the next case or the death test, which relies on Info letting
        // Error through.
        void TearDown() override { macro_logContext.severity = ID::Info; }
    };

    TEST_P(LogStatementTest, EvaluatesArgumentsOnlyWhenItCanWrite)
    {
        const StatementCase& statement = GetParam();
        std::optional<Runtime::Application> application;
        if (statement.setup != Setup::NoApplication)
        {
            application.emplace(L"LogStatementTest");
        }
        if (statement.setup == Setup::ApplicationWithLogger)
        {
            Orvia::Tests::AttachLogger(*application);
        }
        macro_logContext.severity = statement.severity;
        Counter counter;
        LogAt(statement.type, counter);
        EXPECT_EQ(counter.evaluations, statement.evaluations);
    }

    // Among these cases Critical passes an Info severity but not Always, and Debug passes only a
    // Debug severity. Each passing statement computes its argument exactly once.
    INSTANTIATE_TEST_SUITE_P(
        Filter, LogStatementTest,
        testing::Values(
            // The file's severity decides first, before the application or the logger is looked at.
            StatementCase{ID::Info, ID::Debug, Setup::ApplicationWithLogger, 0},
            StatementCase{ID::Info, ID::Verbose, Setup::ApplicationWithLogger, 0},
            StatementCase{ID::Info, ID::Info, Setup::ApplicationWithLogger, 1},
            StatementCase{ID::Info, ID::Critical, Setup::ApplicationWithLogger, 1},
            StatementCase{ID::Warning, ID::Info, Setup::ApplicationWithLogger, 0},
            StatementCase{ID::Warning, ID::Warning, Setup::ApplicationWithLogger, 1},
            StatementCase{ID::Debug, ID::Debug, Setup::ApplicationWithLogger, 1},
            StatementCase{ID::Always, ID::Critical, Setup::ApplicationWithLogger, 0},
            StatementCase{ID::Always, ID::Always, Setup::ApplicationWithLogger, 1},
            // Without a logger nothing is computed or written, and nothing is raised.
            StatementCase{ID::Info, ID::Error, Setup::ApplicationWithoutLogger, 0},
            StatementCase{ID::Debug, ID::Always, Setup::ApplicationWithoutLogger, 0},
            // A filtered statement does not even look for the application.
            StatementCase{ID::Info, ID::Debug, Setup::NoApplication, 0},
            StatementCase{ID::Error, ID::Warning, Setup::NoApplication, 0}),
        [](const testing::TestParamInfo<StatementCase>& info) { return "Case" + std::to_string(info.index); });

    TEST(LogStatement, PassingTheFilterWithoutAnApplicationIsABrokenInvariant)
    {
        // Forked at the statement, so the child writes its dump file into this folder and
        // the folder goes away with this test.
        GTEST_FLAG_SET(death_test_style, "fast");
        const Orvia::Tests::TempFolder folder;
        EXPECT_EXIT(
            {
                if (chdir(folder.GetPath().c_str()) == 0)
                {
                    Counter counter;
                    // Error passes the file's Info severity, so the statement goes on to look for
                    // the application and fails the assertion named in the expected output.
                    LogAt(ID::Error, counter);
                }
            },
            testing::KilledBySignal(SIGABRT),
            "Assertion: s_instance != nullptr\n\tMessage: No application instance was created\\.\n");
    }

    TEST(LogContext, ModuleIDFollowsTheStreamBit)
    {
        // The file's module ID matches its System stream; ModuleIDOf gives the IDs for other
        // streams.
        EXPECT_EQ(macro_moduleID, 2);
        EXPECT_EQ(Log::ModuleIDOf(Log::StreamID::Default), 1);
        EXPECT_EQ(Log::ModuleIDOf(Log::StreamID::Graphics), 3);
        EXPECT_EQ(Log::ModuleIDOf(Log::StreamID::Pallwick), 11);
    }
}
