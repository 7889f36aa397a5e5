/*
 * Checks what the directory cache writes to the log while a started logger runs. The fixture saves
 * HOME, gives the application a started logger, and puts HOME back in its destructor so that later
 * tests see the process's own value. Each test captures standard output around Initialize and
 * compares both the result and the captured text. Of the cases shown, only an unset HOME writes a
 * line.
 */
#include "Support/CapturedOutput.hpp"
#include "Support/LoggerFixture.hpp"
#include "System/Environment/DirectoryCache.hpp"
#include "System/Environment/Variable.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
    using namespace Orvia::System;

    // HOME read while the application's logger runs; HOME is put back afterwards.
    class HomeWithLoggerTest : public Orvia::Tests::LoggerTest
    {
    protected:
        HomeWithLoggerTest()
        {
            // Saved before any test changes it; an unset HOME stays an empty optional, so the
            // destructor unsets it again rather than setting it to an empty string.
            if (const char* home = std::getenv("HOME"))
            {
                m_previousHome = home;
            }
            m_config = MakeConfig();
            // The handle's deleter ends the logger through Application::Destruct rather than
            // through a plain delete.
            m_application.m_logSystem = Runtime::SystemHandle<Log::Logger>(
                new Log::Logger, [](Log::Logger* logger) { Runtime::Application::Destruct(logger); });
            Start(*m_application.m_logSystem, m_config);
        }

        ~HomeWithLoggerTest() override
        {
            if (m_previousHome)
            {
                setenv("HOME", m_previousHome->c_str(), 1);
            }
            else
            {
                unsetenv("HOME");
            }
        }

        // Initialises the directory cache and answers its result and what it wrote.
        std::pair<bool, std::string> InitializeDirectoryCache()
        {
            // Capturing starts before Initialize, so Take holds exactly what that one call wrote.
            Orvia::Tests::CapturedOutput captured;
            const bool result = Environment::DirectoryCache::Initialize();
            return {result, captured.Take()};
        }

        Log::LoggerConfig m_config;
        std::optional<std::string> m_previousHome;
    };

    TEST_F(HomeWithLoggerTest, UnsetHomeIsAWarning)
    {
        unsetenv("HOME");
        const auto [result, out] = InitializeDirectoryCache();
        EXPECT_FALSE(result);
        EXPECT_EQ(out, "[2026-12-11T00:25:43.0000000Z | System] Warning: Failed to retrieve the users home directory "
                       "from environment.\n");
        EXPECT_EQ(Environment::DirectoryCache::m_instance.m_homeDirectory.m_name, "HOME");
        EXPECT_EQ(Environment::DirectoryCache::m_instance.m_homeDirectory.m_value, "");
    }

    TEST_F(HomeWithLoggerTest, EmptyOrSetHomeWritesNothing)
    {
        setenv("HOME", "", 1);
        EXPECT_EQ(InitializeDirectoryCache(), std::make_pair(false, std::string()));

        // The temporary directory exists, so this value is kept unchanged.
        const std::string home = std::filesystem::temp_directory_path().string();
        setenv("HOME", home.c_str(), 1);
        EXPECT_EQ(InitializeDirectoryCache(), std::make_pair(true, std::string()));
        EXPECT_EQ(Environment::DirectoryCache::m_instance.m_homeDirectory.m_value, home);

        // A home that cannot be used is refused without a line too.
        setenv("HOME", "/home/someone-who-is-not-here", 1);
        EXPECT_EQ(InitializeDirectoryCache(), std::make_pair(false, std::string()));
    }
}
