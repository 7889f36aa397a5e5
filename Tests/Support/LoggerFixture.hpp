#pragma once

#include "Support/FrameworkTest.hpp"
#include "Support/TempFolder.hpp"
#include "System/Log/ContextRegistry.hpp"
#include "System/Log/Logger.hpp"
#include "System/Log/LoggerConfig.hpp"
#include "System/Utilities/WideString.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Orvia::Tests
{
    // A wall clock that stands still where the test put it, and counts how often it was read.
    class FixedClock
    {
    public:
        using TimePoint = System::Log::Logger::Clock::time_point;

        static void Set(TimePoint now)
        {
            s_now.store(now);
            s_reads.store(0);
        }
        static TimePoint Now()
        {
            s_reads.fetch_add(1);
            return s_now.load();
        }
        static int GetReads() { return s_reads.load(); }

    private:
        static inline std::atomic<TimePoint> s_now{};
        static inline std::atomic<int> s_reads{0};
    };

    // 2026-12-11T00:25:43 UTC, which is 02:25:43 in the fixed time zone of the logger tests.
    inline constexpr FixedClock::TimePoint s_testTime =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 11} + std::chrono::minutes(25) + std::chrono::seconds(43);
    inline const std::string s_testFileName = "OrviaTests_2026-12-11T02-25-43.log";

    // The line that an Info statement on the System stream writes at the test time.
    inline std::string InfoLine(const std::string& text)
    {
        return "[2026-12-11T00:25:43.0000000Z | System] Info: " + text + "\n";
    }

    // A logger test: the application object named "OrviaTests", a "Logs" folder in the test's
    // temporary folder, a clock that stands still, and a local time zone two hours east of UTC,
    // so that UTC line times and local file names can be told apart.
    class LoggerTest : public FrameworkTest
    {
    protected:
        LoggerTest() : m_logFolder(std::filesystem::path(m_workingFolder.GetPath()) / "Logs")
        {
            if (const char* zone = std::getenv("TZ"))
            {
                m_previousZone = zone;
            }
            setenv("TZ", "ORV-02", 1);
            tzset();
            FixedClock::Set(s_testTime);
        }

        ~LoggerTest() override
        {
            if (m_previousZone)
            {
                setenv("TZ", m_previousZone->c_str(), 1);
            }
            else
            {
                unsetenv("TZ");
            }
            tzset();
            // Initialisation sets the severities of every source file; later tests expect the start values.
            System::Log::ContextRegistry::ForEachContext(
                [](System::Log::Context& context) { context.severity = System::Log::MessageType::Info; });
        }

        // The defaults, with the log files in this test's folder.
        System::Log::LoggerConfig MakeConfig() const
        {
            System::Log::LoggerConfig config;
            config.SetDefaults();
            config.m_folder = System::Utilities::Utf8ToWide(m_logFolder.string());
            return config;
        }

        // Initialises `logger` on the fixed clock.
        void Start(System::Log::Logger& logger, const System::Log::LoggerConfig& config) const
        {
            logger.m_clock = &FixedClock::Now;
            logger.Initialize(&config);
        }

        // The names in the log folder, sorted; folders end with '/'.
        std::vector<std::string> ListLogFolder() const
        {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(m_logFolder))
            {
                names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
            }
            std::sort(names.begin(), names.end());
            return names;
        }

        std::string ReadLog(const std::string& name) const { return ReadFile((m_logFolder / name).string()); }

        std::filesystem::path m_logFolder;
        std::optional<std::string> m_previousZone;
    };
}
