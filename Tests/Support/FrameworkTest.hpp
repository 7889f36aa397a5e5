#pragma once

#include "Support/TempFolder.hpp"
#include "Support/WaitFor.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace Orvia::Tests
{
    // A regular expression that matches `text` literally, for death-test messages.
    inline std::string LiteralPattern(std::string_view text)
    {
        std::string pattern;
        for (const char c : text)
        {
            if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            {
                pattern += '\\';
            }
            pattern += c;
        }
        return pattern;
    }

    // A test with the framework around it: the application object that log statements need,
    // the main-thread record bound to the test's thread, and a temporary working folder that
    // catches the error reports of assertions. Death tests re-run the test in a new process,
    // so they stay correct when the test starts threads.
    class FrameworkTest : public ::testing::Test
    {
    protected:
        FrameworkTest() : m_previousFolder(std::filesystem::current_path())
        {
            GTEST_FLAG_SET(death_test_style, "threadsafe");
            std::filesystem::current_path(m_workingFolder.GetPath());
            System::Threads::ThreadManager::BindMainThreadToCurrentThread();
        }

        ~FrameworkTest() override { std::filesystem::current_path(m_previousFolder); }

        TempFolder m_workingFolder;
        std::filesystem::path m_previousFolder;
        System::Runtime::Application m_application{L"OrviaTests"};
    };
}
