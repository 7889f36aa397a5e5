#pragma once

#include "Support/TempFolder.hpp"
#include "System/Runtime/Application.hpp"
#include "System/Threads/ThreadManager.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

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

    // Waits until `condition` holds; false when it still fails after `limit`.
    inline bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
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
