/*
 * Checks how LoggerConfig builds its per-severity stream masks. SetDefaults fills them from the
 * running test application. Load then applies a JSON object's "streams" array entry by entry, each
 * entry moving the stream bits it selects into the mask of its severity. The parameterised cases
 * pin down how an entry picks its streams and its severity, and which malformed entries are
 * skipped. The other tests check that every stream ends in exactly one mask, that only severities
 * come from JSON, that unusable input keeps the defaults, and that Load before SetDefaults or
 * SetDefaults without an application aborts.
 */
#include "System/Log/LoggerConfig.hpp"
#include "System/Serialization/JsonWrapper.hpp"

#include "Support/TempFolder.hpp"
#include "Support/TestApplication.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace Orvia::System::Log
{
    namespace
    {
        // One application object for the whole test binary; SetDefaults reads the prefix and user
        // folder through it, which is why the defaults test can steer the log folder by changing
        // its user folder.
        Tests::TestApplication s_application;

        using Masks = std::vector<std::uint32_t>;

        // Stream bits as the expected masks spell them; All covers the 21 low bits, from 0x1 up to
        // ThreadingSystem at 0x100000, which is the range the exactly-one-mask test walks.
        constexpr std::uint32_t All = 0x1fffff;
        constexpr std::uint32_t Default = 0x1;
        constexpr std::uint32_t System = 0x2;
        constexpr std::uint32_t Graphics = 0x4;
        constexpr std::uint32_t DisplayCache = 0x80000;
        constexpr std::uint32_t ThreadingSystem = 0x100000;

        // Masks indexed by message type: Debug, Verbose, Info, Warning, Error, Critical, Always.
        const Masks s_defaultMasks = {0, 0, All, 0, 0, 0, 0};

        // Every test starts from this because Load asserts when the masks were never set up, so
        // SetDefaults must come first, as the first death test shows.
        LoggerConfig DefaultConfig()
        {
            LoggerConfig config;
            config.SetDefaults();
            return config;
        }

        // Loads `text` (the logger's "configuration" value) into a configuration with defaults.
        bool LoadInto(LoggerConfig& config, const std::string& text)
        {
            Serialization::JsonWrapper json;
            Serialization::JsonParseError error;
            // A parse failure is recorded but not fatal, so Load still runs on whatever document
            // the wrapper holds, and its result decides the caller's assertion.
            EXPECT_TRUE(json.Parse(text, error)) << text << ": " << error.m_message;
            return config.Load(json.GetDocument());
        }

        // One parameterised case: the text of the "streams" array and the seven masks, in severity
        // order, expected after loading it over the defaults.
        struct StreamsCase
        {
            const char* name;
            const char* streams;
            Masks masks;
        };

        // Lets gtest print a failing parameter by its case name instead of its raw bytes.
        void PrintTo(const StreamsCase& value, std::ostream* stream)
        {
            *stream << value.name;
        }

        // Entries apply in order, so a later one takes bits from wherever earlier ones put them:
        // All at Warning then System at Debug leaves System in Debug, the reverse order leaves all
        // in Warning. An unsigned 32-bit id holding a stream bit wins over the name, e.g. id 3
        // moves Default and System to Error; id 0 or one without stream bits skips the entry, any
        // other id falls back to the name. Names are case-sensitive; an unknown severity string
        // means Warning, a missing or non-string one skips the entry.
        const StreamsCase s_streamsCases[] = {
            {"Empty", "[]", s_defaultMasks},
            {"AllAtWarning", R"([{"name": "All", "severity": "Warning"}])", {0, 0, 0, All, 0, 0, 0}},
            {"SystemAtDebugThenAllAtWarning",
             R"([{"name": "System", "severity": "Debug"}, {"name": "All", "severity": "Warning"}])",
             {0, 0, 0, All, 0, 0, 0}},
            {"AllAtWarningThenSystemAtDebug",
             R"([{"name": "All", "severity": "Warning"}, {"name": "System", "severity": "Debug"}])",
             {System, 0, 0, All & ~System, 0, 0, 0}},
            {"EverySeverityName",
             R"([{"name": "Default", "severity": "Debug"}, {"name": "System", "severity": "Verbose"},
                 {"name": "Graphics", "severity": "Info"}, {"name": "DisplayCache", "severity": "Error"},
                 {"name": "ThreadingSystem", "severity": "Critical"}, {"name": "Network", "severity": "Always"}])",
             {Default, System, All & ~(Default | System | DisplayCache | ThreadingSystem | 0x8), 0, DisplayCache,
              ThreadingSystem, 0x8}},
            {"IdMovesSeveralStreams", R"([{"id": 3, "severity": "Error"}])",
             {0, 0, All & ~3u, 0, Default | System, 0, 0}},
            {"IdWinsOverName", R"([{"id": 4, "name": "System", "severity": "Error"}])",
             {0, 0, All & ~Graphics, 0, Graphics, 0, 0}},
            {"IdBitsOutsideTheStreamsAreKept", R"([{"id": 4294967295, "severity": "Debug"}])",
             {0xffffffffu, 0, 0, 0, 0, 0, 0}},
            {"IdZeroSkipsEvenWithName", R"([{"id": 0, "name": "System", "severity": "Debug"}])", s_defaultMasks},
            {"IdWithoutStreamBitSkips", R"([{"id": 2097152, "name": "System", "severity": "Debug"}])",
             s_defaultMasks},
            {"NegativeIdLeavesItToName", R"([{"id": -2, "name": "System", "severity": "Debug"}])",
             {System, 0, All & ~System, 0, 0, 0, 0}},
            {"FractionalIdLeavesItToName", R"([{"id": 2.0, "name": "Graphics", "severity": "Debug"}])",
             {Graphics, 0, All & ~Graphics, 0, 0, 0, 0}},
            {"IdTooLargeLeavesItToName", R"([{"id": 4294967296, "name": "Graphics", "severity": "Debug"}])",
             {Graphics, 0, All & ~Graphics, 0, 0, 0, 0}},
            {"StringIdLeavesItToName", R"([{"id": "4", "name": "System", "severity": "Debug"}])",
             {System, 0, All & ~System, 0, 0, 0, 0}},
            {"NameInOtherCaseSkips", R"([{"name": "system", "severity": "Debug"}])", s_defaultMasks},
            {"UnknownNameSkips", R"([{"name": "Nothing", "severity": "Debug"}])", s_defaultMasks},
            {"LowerCaseSeverityMeansWarning", R"([{"name": "System", "severity": "debug"}])",
             {0, 0, All & ~System, System, 0, 0, 0}},
            {"UnknownSeverityMeansWarning", R"([{"name": "System", "severity": "Loud"}])",
             {0, 0, All & ~System, System, 0, 0, 0}},
            {"EmptySeverityMeansWarning", R"([{"name": "System", "severity": ""}])",
             {0, 0, All & ~System, System, 0, 0, 0}},
            {"DisplayCacheAtError", R"([{"name": "DisplayCache", "severity": "Error"}])",
             {0, 0, All & ~DisplayCache, 0, DisplayCache, 0, 0}},
            {"FirstOfRepeatedKeysCounts", R"([{"name": "System", "name": "Graphics", "severity": "Debug"}])",
             {System, 0, All & ~System, 0, 0, 0, 0}},
            {"OtherKeysAreIgnored", R"([{"name": "System", "severity": "Debug", "colour": "red"}])",
             {System, 0, All & ~System, 0, 0, 0, 0}},
            // Mistyped elements are skipped one by one; the well-formed ones around them apply.
            {"MistypedElementsAreSkipped",
             R"([5, "System", null, [], {"name": "Graphics", "severity": "Debug"},
                 {"name": "System"}, {"severity": "Debug"}, {"name": 2, "severity": "Debug"},
                 {"name": "System", "severity": 0}, {"name": "System", "severity": ["Debug"]},
                 {"name": "System", "severity": null}, {"id": true, "severity": "Debug"},
                 {"name": "DisplayCache", "severity": "Error"}])",
             {Graphics, 0, All & ~(Graphics | DisplayCache), 0, DisplayCache, 0, 0}},
        };

        // Empty fixture that only carries the StreamsCase parameter.
        class LoggerConfigStreamsTest : public ::testing::TestWithParam<StreamsCase>
        {
        };
    }

    TEST_P(LoggerConfigStreamsTest, StreamsGiveMasks)
    {
        LoggerConfig config = DefaultConfig();
        // Wraps the case's array into the object Load expects; every case, even one whose entries
        // are all skipped, must still load successfully.
        ASSERT_TRUE(LoadInto(config, std::string(R"({"streams": )") + GetParam().streams + "}"));
        EXPECT_EQ(config.m_streamSeverities, GetParam().masks);
    }

    // The empty first argument leaves the suite without an instance prefix, and each test is named
    // after its case.
    INSTANTIATE_TEST_SUITE_P(, LoggerConfigStreamsTest, ::testing::ValuesIn(s_streamsCases),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST(LoggerConfigTest, EveryStreamIsInExactlyOneMaskAfterEachEntry)
    {
        for (const StreamsCase& entry : s_streamsCases)
        {
            LoggerConfig config = DefaultConfig();
            // The load result is ignored here: only how the stream bits are spread over the masks
            // is under test.
            LoadInto(config, std::string(R"({"streams": )") + entry.streams + "}");
            // Walks each single stream bit from 0x1 to 0x100000 and counts the masks holding it;
            // bits outside All, as in the 0xffffffff id case, are not checked.
            for (std::uint32_t stream = 1; stream <= ThreadingSystem; stream <<= 1)
            {
                int holders = 0;
                for (std::uint32_t mask : config.m_streamSeverities)
                {
                    holders += (mask & stream) != 0 ? 1 : 0;
                }
                EXPECT_EQ(holders, 1) << entry.name << ", stream " << stream;
            }
        }
    }

    TEST(LoggerConfigTest, DefaultsComeFromTheApplication)
    {
        // Saved first, since the loop overwrites the shared application's user folder and the
        // tests that follow rely on its original value.
        const std::wstring userFolder = s_application.m_configCache.m_userFolder;
        // The log folder is the user folder plus Logs, with a trailing separator not doubled and
        // non-ASCII characters kept as they are.
        const std::pair<const wchar_t*, const wchar_t*> cases[] = {
            {L"/home/u/.orvia", L"/home/u/.orvia/Logs"},
            {L"/home/u/.orvia/", L"/home/u/.orvia/Logs"},
            {L"/home/J\u00F6rg/.orvia", L"/home/J\u00F6rg/.orvia/Logs"},
            // No user folder: no log folder either, rather than one in the current folder.
            {L"", L""},
        };
        for (const auto& [folder, logs] : cases)
        {
            s_application.m_configCache.m_userFolder = folder;
            const LoggerConfig config = DefaultConfig();
            EXPECT_EQ(config.m_folder, logs);
            // The prefix comes from the test application and is the same for every user folder.
            EXPECT_EQ(config.m_prefix, L"OrviaTests");
            EXPECT_EQ(config.m_streamSeverities, s_defaultMasks);
        }
        s_application.m_configCache.m_userFolder = userFolder;
    }

    TEST(LoggerConfigTest, OnlySeveritiesChangeFromJson)
    {
        LoggerConfig config = DefaultConfig();
        // The extra keys match other config fields but are ignored, so the result must equal a
        // fresh default config in all but the masks, where All at Error empties the Info mask.
        ASSERT_TRUE(LoadInto(config, R"({"streams": [{"name": "All", "severity": "Error"}],
            "maxFileSize": 1, "retentionDays": 1, "folder": "/tmp", "prefix": "x", "streamMask": 0})"));
        const LoggerConfig defaults = DefaultConfig();
        EXPECT_EQ(config.m_folder, defaults.m_folder);
        EXPECT_EQ(config.m_prefix, defaults.m_prefix);
        EXPECT_EQ(config.m_maxFileSize, defaults.m_maxFileSize);
        EXPECT_EQ(config.m_retentionDays, defaults.m_retentionDays);
        EXPECT_EQ(config.m_streamMask, defaults.m_streamMask);
        EXPECT_EQ(config.m_streamSeverities, (Masks{0, 0, 0, 0, All, 0, 0}));
    }

    TEST(LoggerConfigTest, UnusableConfigurationFailsAndKeepsDefaults)
    {
        // Load returns false when the top level is not an object, or its "streams" key, matched
        // with its exact case, is missing or not an array; each case checks the defaults survive.
        for (const char* text : {"{}", R"({"Streams": []})", R"({"streams": {}})", R"({"streams": "All"})",
                                 R"({"streams": null})", "[]", R"([{"streams": []}])", "\"streams\"", "7", "null"})
        {
            LoggerConfig config = DefaultConfig();
            EXPECT_FALSE(LoadInto(config, text)) << text;
            EXPECT_EQ(config.m_streamSeverities, s_defaultMasks) << text;
        }
        LoggerConfig config = DefaultConfig();
        // A null document fails the same way and leaves the masks untouched.
        EXPECT_FALSE(config.Load(nullptr));
        EXPECT_EQ(config.m_streamSeverities, s_defaultMasks);
    }

    TEST(LoggerConfigDeathTest, LoadBeforeDefaultsIsABrokenInvariant)
    {
        Tests::TempFolder folder;
        // The statement runs in the death test's child process, so the folder change and the crash
        // stay out of the parent test process.
        EXPECT_DEATH(
            {
                // The error dump goes to the current folder.
                ASSERT_EQ(chdir(folder.GetPath().c_str()), 0);
                LoggerConfig config;
                LoadInto(config, R"({"streams": [{"name": "All", "severity": "Info"}]})");
            },
            "Stream severities not properly initialized");
    }

    TEST(LoggerConfigDeathTest, DefaultsWithoutApplicationIsABrokenInvariant)
    {
        Tests::TempFolder folder;
        // Clearing the application instance happens only in the child process, so the shared
        // s_application stays in place for the other tests.
        EXPECT_DEATH(
            {
                ASSERT_EQ(chdir(folder.GetPath().c_str()), 0);
                Runtime::Application::s_instance = nullptr;
                LoggerConfig config;
                config.SetDefaults();
            },
            "s_instance != nullptr");
    }
}
