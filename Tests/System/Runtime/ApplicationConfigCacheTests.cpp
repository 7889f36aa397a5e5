/*
 * Tests ApplicationConfigCache: finding the user and application folders from HOME and the
 * executable, compiling a JSON schema, parsing and validating configuration text and files, and
 * finding a system's entry to fill an IConfig. A process-wide TestApplication gets a logger once,
 * and LogOf captures standard output so tests can check the log lines each call writes. Each test
 * gets a fresh cache and temporary folder from the ConfigCacheTest fixture, and parameterized
 * suites run tables of bad texts, lookups and schema cases. Results are mostly read back through
 * LoggerMasks, which asks the cache to configure a LoggerConfig and returns its stream masks.
 */
#include "System/Environment/DirectoryCache.hpp"
#include "System/Log/Logger.hpp"
#include "System/Log/LoggerConfig.hpp"
#include "System/Runtime/ApplicationConfigCache.hpp"

#include "Support/BuildTree.hpp"
#include "Support/CapturedOutput.hpp"
#include "Support/Fifo.hpp"
#include "Support/TempFolder.hpp"
#include "Support/TestApplication.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Orvia::System::Runtime
{
    namespace
    {
        // The logger the tests give the application lives as long as the process; so does the
        // folder it writes to, which is made first and therefore removed after it.
        const Tests::TempFolder s_logFolder;
        Tests::TestApplication s_application;

        using ::testing::HasSubstr;
        using ::testing::Not;
        using Masks = std::vector<std::uint32_t>;

        // The name and GUID a settings element may match to pick out the logger's configuration.
        // The lookup table shows that a match on either one is enough.
        constexpr const char* s_loggerName = "LogSystem";
        // The lookup table writes this GUID in documents as 4392DED5-2813-410E-A3BB-393A4153F1F9,
        // with or without braces and in either case.
        constexpr GUID s_loggerGuid{0x4392DED52813410EULL, 0xA3BB393A4153F1F9ULL};
        // Masks in LoggerConfig::m_streamSeverities with no configuration applied, one entry per
        // slot. Every stream's bit sits in the third slot.
        const Masks s_defaultMasks = {0, 0, 0x1fffff, 0, 0, 0, 0};
        // What s_allAtError yields: the same bits moved from the third slot to the fifth. Setting
        // the stream named All to Error moves every stream's bit at once.
        const Masks s_allAtErrorMasks = {0, 0, 0, 0, 0x1fffff, 0, 0};
        // The smallest document that changes the logger. Tests load it as the document in use, so
        // a later failed load that keeps it shows up as unchanged masks.
        constexpr const char* s_allAtError =
            R"({"settings": [{"name": "LogSystem", "configuration": {"streams": [{"name": "All", "severity": "Error"}]}}]})";

        // The product schema copied into the build's binary folder. The schema tests and
        // ProductSchemaTest read this copy.
        std::string ProductSchemaPath()
        {
            return Orvia::Tests::BinDirectory() + "/Schemas/Tavrin-Configuration-2501.json";
        }

        // Log lines are written only while the application has a logger: the tests give it one
        // and read what it writes to standard output.
        void EnsureLogger(const std::string& folder)
        {
            // The first suite's call creates the logger, and every later call finds it already set
            // and keeps it.
            if (s_application.m_logSystem)
            {
                return;
            }
            Log::LoggerConfig config;
            config.SetDefaults();
            config.m_folder = std::filesystem::path(folder).wstring();
            // The deleter calls OnShutdown before delete, so the logger is shut down whenever the
            // application drops the handle.
            s_application.m_logSystem = SystemHandle<Log::Logger>(new Log::Logger(), [](Log::Logger* logger) {
                logger->OnShutdown();
                delete logger;
            });
            // Initialized after the handle holds it, with the defaults plus the temporary log
            // folder.
            s_application.m_logSystem->Initialize(&config);
        }

        // Base fixture: each test gets its own temporary folder and a fresh cache, while the
        // logger is shared by the whole process.
        class ConfigCacheTest : public ::testing::Test
        {
        protected:
            // Runs once per suite before its tests, so LogOf always has a logger writing lines to
            // capture.
            static void SetUpTestSuite()
            {
                EnsureLogger(s_logFolder.GetPath());
            }

            // What `action` logs: the logger writes every line to standard output.
            template <typename Action>
            static std::string LogOf(Action&& action)
            {
                // Output is captured from the construction of captured until Take, so the returned
                // text holds only what action wrote in between.
                Tests::CapturedOutput captured;
                action();
                return captured.Take();
            }

            // Writes the content into this test's temporary folder and returns the full path,
            // which the log assertions then quote.
            std::string WriteFile(const std::string& name, const std::string& content)
            {
                const std::string path = m_folder.GetPath() + "/" + name;
                Tests::WriteFile(path, content);
                return path;
            }

            // Every call writes the same schema.json, so one test can replace its schema text
            // several times.
            void LoadSchemaText(const std::string& text) { m_cache.LoadSchema(WriteFile("schema.json", text)); }

            // The stream masks the logger would get from the configuration in use.
            Masks LoggerMasks(bool expectedResult = true)
            {
                Log::LoggerConfig config;
                // expectedResult lets tests that feed an unusable entry assert the false return
                // while still checking the masks it leaves.
                EXPECT_EQ(m_cache.InitializeConfig(config, s_loggerName, s_loggerGuid), expectedResult);
                return config.m_streamSeverities;
            }

            // Declared before m_cache, so the folder is destroyed after the cache.
            Tests::TempFolder m_folder;
            ApplicationConfigCache m_cache;
        };

        // --- Initialize ---

        class HomeFolderTest : public ConfigCacheTest
        {
        protected:
            void SetUp() override
            {
                // Saves the cached home directory, which tests overwrite through SetHome, so
                // TearDown can restore it for the tests that follow.
                m_home = Environment::DirectoryCache::m_instance.m_homeDirectory.m_value;
            }
            void TearDown() override
            {
                Environment::DirectoryCache::m_instance.m_homeDirectory.m_value = m_home;
            }
            // Writes straight into the DirectoryCache instance, so Initialize sees this value in
            // place of the real HOME.
            void SetHome(const std::string& home) { Environment::DirectoryCache::m_instance.m_homeDirectory.m_value = home; }

            std::string m_home;
        };
    }

    TEST_F(HomeFolderTest, UserFolderIsDotOrviaInHome)
    {
        // A trailing slash is not doubled, and the root gives /.orvia. An empty home, or one
        // holding the byte 0xFF (not valid UTF-8), gives an empty user folder. The UTF-8 bytes C3
        // B6 come out as the wide character shown.
        const std::pair<const char*, const wchar_t*> cases[] = {
            {"/home/u", L"/home/u/.orvia"},
            {"/home/u/", L"/home/u/.orvia"},
            {"/", L"/.orvia"},
            // No usable home, no user folder: nothing relative to the current folder.
            {"", L""},
            {"/home/\xFF", L""},
            {"/home/J\xC3\xB6rg", L"/home/J\u00F6rg/.orvia"},
        };
        for (const auto& [home, userFolder] : cases)
        {
            SetHome(home);
            // A null executable path still succeeds. All cases share one cache, so every call must
            // overwrite m_userFolder and not keep the earlier value.
            EXPECT_TRUE(m_cache.Initialize(nullptr));
            EXPECT_EQ(m_cache.m_userFolder, userFolder) << home;
        }
    }

    TEST_F(HomeFolderTest, SchemaComesFromTheExecutablesFolder)
    {
        // The test programs sit beside the programs and their resources.
        SetHome("/home/u");
        // The executable path passed in does not decide the application folder: the next line
        // expects the canonical test binary folder.
        const std::string logged = LogOf([&] { EXPECT_TRUE(m_cache.Initialize("/somewhere/else/program")); });
        EXPECT_EQ(m_cache.m_applicationDirectory, std::filesystem::canonical(Orvia::Tests::BinDirectory()).string());
        EXPECT_TRUE(m_cache.CanValidate());
        // With the schema found beside the programs, nothing is logged as Warning, unlike a
        // missing schema file.
        EXPECT_THAT(logged, Not(HasSubstr("Warning")));
    }

    // The program's own files are found beside its executable whatever HOME is.
    TEST_F(HomeFolderTest, ApplicationFolderIsSetWithoutAUsableHome)
    {
        // The two unusable homes from the table: the empty string and a path holding a byte that
        // is not UTF-8.
        for (const char* home : {"", "/home/\xFF"})
        {
            SetHome(home);
            EXPECT_TRUE(m_cache.Initialize(nullptr));
            EXPECT_TRUE(m_cache.m_userFolder.empty());
            EXPECT_EQ(m_cache.m_applicationDirectory, std::filesystem::canonical(Orvia::Tests::BinDirectory()).string());
            EXPECT_TRUE(m_cache.CanValidate());
        }
    }

    // --- Schema file ---

    TEST_F(ConfigCacheTest, SchemaFileIsCompiled)
    {
        // The real product schema must compile without any Warning.
        EXPECT_THAT(LogOf([&] { m_cache.LoadSchema(ProductSchemaPath()); }), Not(HasSubstr("Warning")));
        EXPECT_TRUE(m_cache.CanValidate());
    }

    TEST_F(ConfigCacheTest, MissingSchemaFileIsAWarning)
    {
        const std::string path = m_folder.GetPath() + "/none.json";
        const std::string logged = LogOf([&] { m_cache.LoadSchema(path); });
        EXPECT_FALSE(m_cache.CanValidate());
        EXPECT_THAT(logged, HasSubstr("] Warning: Can't open schema file: '" + path + "'.\n"));
        // HasSubstr proved at least one Warning, and find equals rfind only when there is exactly
        // one.
        EXPECT_EQ(logged.find("Warning"), logged.rfind("Warning")) << "one warning only";
    }

    TEST_F(ConfigCacheTest, UnparsableSchemaIsAWarningAndKeepsTheEarlierSchema)
    {
        // The number after "at" is the parse offset: "{" fails at 1, and "{} trailing" fails at 3,
        // where the extra text starts.
        EXPECT_THAT(LogOf([&] { LoadSchemaText("{"); }),
                    HasSubstr("] Warning: Failed to parse schema json at 1: 'Missing a name for object member.'.\n"));
        EXPECT_FALSE(m_cache.CanValidate());

        // A valid schema that requires settings, loaded so the next unparsable schema can be seen
        // to leave it in force.
        LoadSchemaText(R"({"required": ["settings"]})");
        EXPECT_THAT(LogOf([&] { LoadSchemaText("{} trailing"); }), HasSubstr("Failed to parse schema json at 3: "
                                        "'The document root must not be followed by other values.'."));
        ASSERT_TRUE(m_cache.CanValidate());
        // "{}" lacks settings, so validation against the kept schema fails at keyword required.
        // This shows the unparsable text did not replace the schema.
        EXPECT_FALSE(m_cache.Load(std::string("{}")));
        std::string error;
        EXPECT_TRUE(m_cache.TryGetValidationError(error));
        EXPECT_EQ(error, "Failed to validate against schema at keyword: required");
    }

    // --- Loading text ---

    namespace
    {
        // One unparsable configuration text. name labels the case, and error is the exact text
        // TryGetValidationError must return.
        struct BadText
        {
            const char* name;
            std::string text;
            const char* error;
        };

        // Makes gtest print only the name of a failing parameter, not the whole text, which can be
        // 500000 characters.
        void PrintTo(const BadText& value, std::ostream* stream)
        {
            *stream << value.name;
        }

        // Offsets count bytes: two spaces fail at 2, and the byte-order mark is not skipped, so it
        // fails at 0. Comments and trailing commas are rejected, and half a million '[' stop at
        // 1001, one past the 1000-level depth limit.
        const BadText s_badTexts[] = {
            {"Empty", "", "Failed to parse configuration json at 0: 'The document is empty.'."},
            {"TwoSpaces", "  ", "Failed to parse configuration json at 2: 'The document is empty.'."},
            {"OpenBrace", "{", "Failed to parse configuration json at 1: 'Missing a name for object member.'."},
            {"TrailingLetter", "{} a",
             "Failed to parse configuration json at 3: 'The document root must not be followed by other values.'."},
            {"ByteOrderMark", "\xEF\xBB\xBF{}", "Failed to parse configuration json at 0: 'Invalid value.'."},
            {"Comment", "{/* no */}", "Failed to parse configuration json at 1: 'Missing a name for object member.'."},
            {"TrailingComma", R"({"settings": [],})",
             "Failed to parse configuration json at 16: 'Missing a name for object member.'."},
            {"HalfAMillionLevels", std::string(500000, '['),
             "Failed to parse configuration json at 1001: 'The document is nested more than 1000 levels deep.'."},
        };

        class ConfigCacheBadTextTest : public ConfigCacheTest, public ::testing::WithParamInterface<BadText>
        {
        };
    }

    TEST_P(ConfigCacheBadTextTest, FailsWithTheParseErrorAndDropsTheDocument)
    {
        // A good document is loaded first, so the test shows that a failed Load drops it
        // (m_configJson becomes null) and does not keep it.
        ASSERT_TRUE(m_cache.Load(std::string("{}")));
        const std::string logged = LogOf([&] { EXPECT_FALSE(m_cache.Load(GetParam().text)); });
        EXPECT_EQ(m_cache.m_configJson, nullptr);
        std::string error;
        EXPECT_TRUE(m_cache.TryGetValidationError(error));
        EXPECT_EQ(error, GetParam().error);
        // Loading a string logs the text, but the parse error is kept for TryGetValidationError
        // and not logged. A file's parse error is handled the other way round.
        EXPECT_THAT(logged, HasSubstr("] Loading configuration string '"));
        EXPECT_THAT(logged, Not(HasSubstr("Failed to parse")));
    }

    // The prefix is empty, and the generator makes each case's gtest name its name field.
    INSTANTIATE_TEST_SUITE_P(, ConfigCacheBadTextTest, ::testing::ValuesIn(s_badTexts),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST_F(ConfigCacheTest, WithoutSchemaAParsableDocumentStaysInUse)
    {
        // Without a schema, parsing alone decides: Load succeeds, and it warns once that nothing
        // was validated.
        const std::string logged = LogOf([&] { EXPECT_TRUE(m_cache.Load(std::string(s_allAtError))); });
        EXPECT_THAT(logged, HasSubstr(std::string("] Loading configuration string '") + s_allAtError + "'.\n"));
        EXPECT_THAT(logged, HasSubstr("] Warning: No configuration schema loaded, configuration might be invalid.\n"));
        EXPECT_EQ(LoggerMasks(), s_allAtErrorMasks);
        // Seeded with "stale" to show that TryGetValidationError returns false and empties the
        // text when no error is kept.
        std::string error = "stale";
        EXPECT_FALSE(m_cache.TryGetValidationError(error));
        EXPECT_EQ(error, "");
    }

    TEST_F(ConfigCacheTest, DocumentThatFailsValidationIsDropped)
    {
        // A schema that only requires settings to be an array. The later document gives an object
        // there.
        LoadSchemaText(R"({"type": "object", "properties": {"settings": {"type": "array"}}})");
        ASSERT_TRUE(m_cache.Load(std::string(s_allAtError)));
        const std::string logged =
            LogOf([&] { EXPECT_FALSE(m_cache.Load(std::string(R"({"settings": {"name": "LogSystem"}})"))); });
        EXPECT_EQ(m_cache.m_configJson, nullptr);
        std::string error;
        EXPECT_TRUE(m_cache.TryGetValidationError(error));
        EXPECT_EQ(error, "Failed to validate against schema at keyword: type");
        EXPECT_THAT(logged, Not(HasSubstr("Warning")));
        // The rejected document is not kept, and the earlier s_allAtError document is gone too, so
        // the logger is back to its defaults.
        EXPECT_EQ(LoggerMasks(), s_defaultMasks);
    }

    TEST_F(ConfigCacheTest, LaterSuccessKeepsTheEarlierErrorText)
    {
        // The parse error from this failed load must survive the successful load on the next line.
        EXPECT_FALSE(m_cache.Load(std::string("{")));
        EXPECT_TRUE(m_cache.Load(std::string(s_allAtError)));
        std::string error;
        EXPECT_TRUE(m_cache.TryGetValidationError(error));
        // A successful Load does not clear the earlier error, so TryGetValidationError still
        // reports it while the new document is in use.
        EXPECT_EQ(error, "Failed to parse configuration json at 1: 'Missing a name for object member.'.");
        EXPECT_EQ(LoggerMasks(), s_allAtErrorMasks);
    }

    TEST_F(ConfigCacheTest, ParseConfigStringLeavesTheCacheAlone)
    {
        ASSERT_TRUE(m_cache.Load(std::string(s_allAtError)));
        std::string error;
        // ParseConfigString only parses and reports into the given string. The lines that follow
        // show it neither sets the cache's error nor replaces the document in use.
        EXPECT_EQ(m_cache.ParseConfigString("[", error), nullptr);
        EXPECT_EQ(error, "Failed to parse configuration json at 1: 'Invalid value.'.");
        EXPECT_NE(m_cache.ParseConfigString("[]", error), nullptr);
        EXPECT_FALSE(m_cache.TryGetValidationError(error));
        EXPECT_EQ(LoggerMasks(), s_allAtErrorMasks);
    }

    // --- Loading files ---

    TEST_F(ConfigCacheTest, FileIsLoadedWithItsPathQuoted)
    {
        // A double quote in the file name shows how the logged path is quoted: wrapped in double
        // quotes, with the inner quote escaped by a backslash.
        const std::string path = WriteFile("con\"fig.json", s_allAtError);
        const std::string logged = LogOf([&] { EXPECT_TRUE(m_cache.Load(FileSystem::Path(path))); });
        EXPECT_THAT(logged, HasSubstr("] Loading configuration file from '\"" + m_folder.GetPath() +
                                      "/con\\\"fig.json\"'.\n"));
        EXPECT_THAT(logged, HasSubstr("] Warning: No configuration schema loaded, configuration might be invalid.\n"));
        EXPECT_EQ(LoggerMasks(), s_allAtErrorMasks);
    }

    TEST_F(ConfigCacheTest, MissingFileKeepsTheDocumentInUse)
    {
        ASSERT_TRUE(m_cache.Load(std::string(s_allAtError)));
        const std::string path = m_folder.GetPath() + "/none.json";
        // A missing file logs an Error and Load returns false, yet the earlier document stays, so
        // the masks remain s_allAtErrorMasks.
        EXPECT_THAT(LogOf([&] { EXPECT_FALSE(m_cache.Load(FileSystem::Path(path))); }), HasSubstr("] Error: Failed to open filepath '\"" + path + "\"'.\n"));
        EXPECT_EQ(LoggerMasks(), s_allAtErrorMasks);
    }

    // Only a regular file is read: a FIFO (whose open would wait for a writer), a folder and a
    // device are not opened, just like a missing file.
    TEST_F(ConfigCacheTest, WhatIsNoRegularFileIsNotOpened)
    {
        ASSERT_TRUE(m_cache.Load(std::string(s_allAtError)));
        const Tests::Fifo fifo(m_folder.GetPath() + "/fifo.json");
        const std::string folder = m_folder.GetPath() + "/folder.json";
        std::filesystem::create_directory(folder);
        for (const std::string& path : {fifo.GetPath(), folder, std::string("/dev/null")})
        {
            SCOPED_TRACE(path);
            std::string logged;
            bool loaded = true;
            // ReturnsWithin must report true, so a Load that waited on the FIFO for a writer fails
            // this check.
            EXPECT_TRUE(fifo.ReturnsWithin([&] { logged = LogOf([&] { loaded = m_cache.Load(FileSystem::Path(path)); }); }));
            EXPECT_FALSE(loaded);
            EXPECT_THAT(logged, HasSubstr("] Error: Failed to open filepath '\"" + path + "\"'.\n"));
            EXPECT_EQ(LoggerMasks(), s_allAtErrorMasks);
        }
    }

    // A file above the size limit is not read, however large: a Warning names it and its size,
    // and the document in use stays, as with a missing file. A file of the limit's size loads.
    TEST_F(ConfigCacheTest, FileAboveTheSizeLimitIsNotLoaded)
    {
        constexpr std::uintmax_t limit = ApplicationConfigCache::s_maxFileSize;
        // Pins the limit at 1048576 bytes, so the numbers expected in the log lines below stay
        // exact.
        ASSERT_EQ(limit, 1048576U);
        ASSERT_TRUE(m_cache.Load(std::string(s_allAtError)));
        std::string atLimit = R"({"settings": []})";
        // Spaces after the JSON keep it valid while making it exactly limit bytes long. justAbove
        // adds one more space to reach 1048577.
        atLimit.resize(limit, ' ');
        const std::string justAbove = WriteFile("above.json", atLimit + " ");
        const std::string sparse = WriteFile("sparse.json", "");
        // A sparse file of six billion bytes shows that a size beyond 32 bits is reported in full,
        // 6000000000, and the file is not loaded.
        std::filesystem::resize_file(sparse, 6'000'000'000);
        for (const auto& [path, size] : {std::pair{justAbove, std::string("1048577")}, std::pair{sparse, std::string("6000000000")}})
        {
            SCOPED_TRACE(path);
            const std::string logged = LogOf([&] { EXPECT_FALSE(m_cache.Load(FileSystem::Path(path))); });
            EXPECT_THAT(logged, HasSubstr("] Warning: Configuration file '" + path + "' holds " + size +
                                          " bytes, more than the 1048576 a configuration file may hold: it is not "
                                          "loaded.\n"));
            EXPECT_EQ(LoggerMasks(), s_allAtErrorMasks);
        }
        // The file of exactly limit bytes loads. Its settings array is empty, so the logger falls
        // back to the defaults.
        EXPECT_TRUE(m_cache.Load(FileSystem::Path(WriteFile("limit.json", atLimit))));
        EXPECT_EQ(LoggerMasks(), s_defaultMasks);
    }

    TEST_F(ConfigCacheTest, UnparsableFileDropsTheDocumentAndIsLogged)
    {
        ASSERT_TRUE(m_cache.Load(std::string(s_allAtError)));
        std::string logged;
        // A syntax error at offset 14, then nesting that is too deep. Each failed parse drops the
        // document in use.
        for (const std::string& text : {std::string("{\"settings\": [}"), std::string(500000, '[')})
        {
            const std::string path = WriteFile("bad.json", text);
            logged += LogOf([&] { EXPECT_FALSE(m_cache.Load(FileSystem::Path(path))); });
            EXPECT_EQ(m_cache.m_configJson, nullptr);
        }
        EXPECT_THAT(logged, HasSubstr("] Error: Failed to parse configuration json at 14: 'Invalid value.'.\n"));
        EXPECT_THAT(logged, HasSubstr("] Error: Failed to parse configuration json at 1001: "
                                      "'The document is nested more than 1000 levels deep.'.\n"));
        std::string error;
        EXPECT_FALSE(m_cache.TryGetValidationError(error)) << "a file's parse error is logged, not kept";
        // Both failures left no document, so the defaults apply.
        EXPECT_EQ(LoggerMasks(), s_defaultMasks);
    }

    TEST_F(ConfigCacheTest, FileThatFailsValidationIsDroppedSilently)
    {
        m_cache.LoadSchema(ProductSchemaPath());
        const std::string path = WriteFile("config.json", "[]");
        // A file rejected by the schema logs neither Warning nor Error. Its validation error is
        // kept for TryGetValidationError, the reverse of a file that fails to parse.
        const std::string logged = LogOf([&] { EXPECT_FALSE(m_cache.Load(FileSystem::Path(path))); });
        EXPECT_EQ(m_cache.m_configJson, nullptr);
        EXPECT_THAT(logged, HasSubstr("Loading configuration file from"));
        EXPECT_THAT(logged, Not(HasSubstr("Warning")));
        EXPECT_THAT(logged, Not(HasSubstr("Error")));
        std::string error;
        EXPECT_TRUE(m_cache.TryGetValidationError(error));
        EXPECT_EQ(error, "Failed to validate against schema at keyword: type");
    }

    // --- Finding a system's entry ---

    namespace
    {
        // One document and the configuration GetFileObject must return for the logger's name and
        // GUID.
        struct LookUp
        {
            const char* name;
            const char* document;
            // The "pick" member of the configuration found, or null when none is.
            const char* found;
        };

        void PrintTo(const LookUp& value, std::ostream* stream)
        {
            *stream << value.name;
        }

        // Rules traced by the table. Either the name or the GUID may match, and GUID strings match
        // with or without braces and in any case. The first matching element in document order
        // wins, and with a repeated key the first value counts. Elements are skipped when they are
        // not objects, lack a configuration, or carry a non-string name or guid. Names must match
        // exactly, including case and trailing spaces. settings must be an array under an object
        // root.
        const LookUp s_lookUps[] = {
            {"ByName", R"({"settings": [{"name": "LogSystem", "configuration": {"pick": "a"}}]})", "a"},
            {"ByGuidWithBraces",
             R"({"settings": [{"guid": "{4392DED5-2813-410E-A3BB-393A4153F1F9}", "configuration": {"pick": "a"}}]})",
             "a"},
            {"ByGuidLowerCaseWithoutBraces",
             R"({"settings": [{"name": "ThreadingSystem", "guid": "4392ded5-2813-410e-a3bb-393a4153f1f9",
                               "configuration": {"pick": "a"}}]})",
             "a"},
            {"EarlierGuidBeforeLaterName",
             R"({"settings": [{"guid": "{4392DED5-2813-410E-A3BB-393A4153F1F9}", "configuration": {"pick": "a"}},
                              {"name": "LogSystem", "configuration": {"pick": "b"}}]})",
             "a"},
            {"FirstOfTwoNamesWins",
             R"({"settings": [{"name": "LogSystem", "configuration": {"pick": "a"}},
                              {"name": "LogSystem", "configuration": {"pick": "b"}}]})",
             "a"},
            {"NameThatIsNotAStringLeavesItToGuid",
             R"({"settings": [{"name": 5, "guid": "4392DED5-2813-410E-A3BB-393A4153F1F9", "configuration": {"pick": "a"}}]})",
             "a"},
            {"ElementWithoutConfigurationIsSkipped",
             R"({"settings": [{"name": "LogSystem"}, {"name": "LogSystem", "configuration": {"pick": "b"}}]})", "b"},
            {"ElementsThatAreNotObjectsAreSkipped",
             R"({"settings": [1, "LogSystem", null, [], {"name": "LogSystem", "configuration": {"pick": "b"}}]})", "b"},
            {"FirstOfRepeatedNamesCounts",
             R"({"settings": [{"name": "Other", "name": "LogSystem", "configuration": {"pick": "a"}},
                              {"name": "LogSystem", "configuration": {"pick": "b"}}]})",
             "b"},
            {"NameComparedCaseSensitively", R"({"settings": [{"name": "logsystem", "configuration": {}}]})", nullptr},
            {"NameComparedAsAWhole", R"({"settings": [{"name": "LogSystem ", "configuration": {}}]})", nullptr},
            {"OtherSystemsGuid",
             R"({"settings": [{"guid": "{2741C926-8DCB-47A2-9DE7-F385B2457F35}", "configuration": {}}]})", nullptr},
            {"GuidThatIsNotAString", R"({"settings": [{"guid": 4392, "configuration": {}}]})", nullptr},
            {"MalformedGuid",
             R"({"settings": [{"guid": "{4392DED5-2813-410E-A3BB-393A4153F1F9", "configuration": {}}]})", nullptr},
            {"NoSettings", R"({"LogSystem": {"configuration": {}}})", nullptr},
            {"SettingsIsAnObject", R"({"settings": {"name": "LogSystem", "configuration": {}}})", nullptr},
            {"SettingsIsEmpty", R"({"settings": []})", nullptr},
            {"RootIsAnArray", R"([{"settings": [{"name": "LogSystem", "configuration": {}}]}])", nullptr},
            {"RootIsAString", R"("settings")", nullptr},
        };

        class ConfigCacheLookUpTest : public ConfigCacheTest, public ::testing::WithParamInterface<LookUp>
        {
        };
    }

    TEST_P(ConfigCacheLookUpTest, FindsTheFirstMatchingElement)
    {
        ASSERT_TRUE(m_cache.Load(std::string(GetParam().document)));
        // After a successful Load, m_configJson is set, so it can be dereferenced and searched
        // directly.
        const rapidjson::Value* found = m_cache.GetFileObject(*m_cache.m_configJson, s_loggerName, s_loggerGuid);
        if (GetParam().found == nullptr)
        {
            EXPECT_EQ(found, nullptr);
            return;
        }
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(found->IsObject() && found->HasMember("pick"));
        EXPECT_STREQ((*found)["pick"].GetString(), GetParam().found);
    }

    INSTANTIATE_TEST_SUITE_P(, ConfigCacheLookUpTest, ::testing::ValuesIn(s_lookUps),
                             [](const auto& info) { return std::string(info.param.name); });

    TEST_F(ConfigCacheTest, WrapperWithoutDocumentFindsNothing)
    {
        Serialization::JsonWrapper json;
        // A JsonWrapper holding no document gives null rather than failing.
        EXPECT_EQ(m_cache.GetFileObject(json, s_loggerName, s_loggerGuid), nullptr);
    }

    // --- Configuring a system ---

    TEST_F(ConfigCacheTest, WithoutDocumentOnlyDefaultsApply)
    {
        Log::LoggerConfig config;
        // With no document loaded, InitializeConfig still succeeds and only the defaults apply,
        // including the OrviaTests prefix.
        EXPECT_TRUE(m_cache.InitializeConfig(config, s_loggerName, s_loggerGuid));
        EXPECT_EQ(config.m_streamSeverities, s_defaultMasks);
        EXPECT_EQ(config.m_prefix, L"OrviaTests");
    }

    TEST_F(ConfigCacheTest, EntryForAnotherSystemLeavesDefaults)
    {
        ASSERT_TRUE(m_cache.Load(std::string(
            R"({"settings": [{"name": "DisplayCache", "configuration": {"streams": [{"name": "All", "severity": "Error"}]}}]})")));
        EXPECT_EQ(LoggerMasks(), s_defaultMasks);
    }

    TEST_F(ConfigCacheTest, UnusableLoggerEntryFailsWithTheDefaultsInForce)
    {
        // Each entry matches the logger but gives no usable streams array. InitializeConfig
        // returns false, yet the masks stay at the defaults.
        for (const char* configuration : {"{}", R"({"streams": {}})", "[]", "\"All\"", "null", "12"})
        {
            ASSERT_TRUE(m_cache.Load(std::string(R"({"settings": [{"name": "LogSystem", "configuration": )") +
                                     configuration + "}]}"));
            EXPECT_EQ(LoggerMasks(false), s_defaultMasks) << configuration;
        }
    }

    TEST_F(ConfigCacheTest, DocumentsForNoSystemLeaveTheDefaults)
    {
        // None of these documents holds a matching element. Load succeeds and the logger keeps its
        // defaults with a true return, unlike the unusable entries above.
        for (const char* document : {"[]", "\"settings\"", "null", R"({"settings": {}})", R"({"settings": []})",
                                     R"({"settings": [{"configuration": {}}]})"})
        {
            ASSERT_TRUE(m_cache.Load(std::string(document))) << document;
            EXPECT_EQ(LoggerMasks(), s_defaultMasks) << document;
        }
    }

    TEST_F(ConfigCacheTest, ValidationWithoutSchemaFailsAndLeavesTheErrorAlone)
    {
        Serialization::JsonWrapper json;
        std::string error = "earlier text";
        // With no schema, ValidateJsonConfig returns false and writes nothing into error.
        EXPECT_FALSE(m_cache.ValidateJsonConfig(json, error));
        EXPECT_EQ(error, "earlier text");
    }

    TEST_F(ConfigCacheTest, GetConfigFindsByTypeID)
    {
        EXPECT_EQ(m_cache.GetConfig(Log::LoggerConfig::s_typeID), nullptr);
        m_cache.m_configs.emplace_back(Log::LoggerConfig::s_typeID, std::make_unique<Log::LoggerConfig>());
        // GetConfig searches m_configs by type id and returns the stored pointer, or null when no
        // entry has that id.
        EXPECT_EQ(m_cache.GetConfig(Log::LoggerConfig::s_typeID), m_cache.m_configs.front().second.get());
        EXPECT_EQ(m_cache.GetConfig(0x12345678), nullptr);
    }

    namespace
    {
        // Records when it is destroyed.
        class RecordingConfig : public IConfig
        {
        public:
            RecordingConfig(std::vector<int>& destroyed, int id) : m_destroyed(destroyed), m_id(id) {}
            ~RecordingConfig() override { m_destroyed.push_back(m_id); }
            const char* GetConfigName() const override { return "Recording"; }
            GUID GetConfigGUID() const override { return {}; }
            // The type id is the id, so each entry is distinct, and the destruction order below
            // can be read from the recorded ids.
            Types::TypeID GetTypeID() const override { return static_cast<Types::TypeID>(m_id); }
            void SetDefaults() override {}
            bool Load(const void*) override { return true; }

        private:
            std::vector<int>& m_destroyed;
            int m_id;
        };
    }

    TEST(ConfigCacheLifetimeTest, ConfigurationsAreDestroyedInListOrder)
    {
        std::vector<int> destroyed;
        {
            ApplicationConfigCache cache;
            for (int id : {3, 1, 2})
            {
                cache.m_configs.emplace_back(id, std::make_unique<RecordingConfig>(destroyed, id));
            }
        }
        // Destroying the cache must destroy its configurations in m_configs order, 3 then 1 then
        // 2, not sorted by id and not reversed.
        EXPECT_EQ(destroyed, (std::vector<int>{3, 1, 2}));
    }

    // --- The configuration schema installed with the programs ---

    TEST(ProductSchemaFileTest, SitsBesideEachBuiltProgram)
    {
        // Reads a whole file as bytes. A missing file gives an empty string, which is why the
        // source copy is asserted non-empty.
        const auto readAll = [](const std::filesystem::path& path) {
            std::ifstream file(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        };
        const std::string source =
            readAll(std::filesystem::path(ORVIA_SOURCE_DIR) / "Resources/Schemas/Tavrin-Configuration-2501.json");
        ASSERT_FALSE(source.empty());
        // The test programs are built beside the programs and read the same copy.
        EXPECT_EQ(readAll(ProductSchemaPath()), source);
        // Checks only the programs present in this build. Each one found must have a
        // byte-identical schema beside it.
        for (const char* program : {"Pallwick", "Tessaly"})
        {
            const std::filesystem::path binary = std::filesystem::path(Orvia::Tests::BinDirectory()) / program;
            if (std::filesystem::exists(binary))
            {
                EXPECT_EQ(readAll(binary.parent_path() / "Schemas/Tavrin-Configuration-2501.json"), source) << program;
            }
        }
    }

    namespace
    {
        struct ProductCase
        {
            const char* name;
            const char* document;
            // Masks the logger ends up with, or empty when the schema rejects the document.
            Masks masks;
            // The validation error expected when the schema rejects the document, or null when it
            // accepts it.
            const char* error;
        };

        void PrintTo(const ProductCase& value, std::ostream* stream)
        {
            *stream << value.name;
        }

        // The tables show that stream id 2 and the name System both move this same bit.
        constexpr std::uint32_t System = 0x2;
        constexpr std::uint32_t Graphics = 0x4;

        // Worked trace: Debug on System moves bit 0x2 from slot 2 to slot 0, and the unknown
        // severity LOUD moves it to slot 3. Extra keys are ignored. Stream entries with a
        // non-string name, a non-string severity or a string id are skipped, while the later
        // Graphics entry still applies. The schema rejects only a non-object root or settings that
        // is not an array.
        const ProductCase s_productCases[] = {
            {"Empty", "{}", s_defaultMasks, nullptr},
            {"AllAtError", s_allAtError, s_allAtErrorMasks, nullptr},
            {"ByGuidWithOtherKeys",
             R"({"comment": "x", "settings": [{"guid": "4392ded5-2813-410e-a3bb-393a4153f1f9", "extra": true,
                 "configuration": {"streams": [{"id": 2, "severity": "Debug", "note": 1}], "other": []}}]})",
             {System, 0, 0x1fffff & ~System, 0, 0, 0, 0}, nullptr},
            {"AnySeverityText",
             R"({"settings": [{"name": "LogSystem", "configuration": {"streams": [{"name": "System", "severity": "LOUD"}]}}]})",
             {0, 0, 0x1fffff & ~System, System, 0, 0, 0}, nullptr},
            // Flaws within one element skip that element only; the document stays in use.
            {"MistypedElementsAreSkipped",
             R"({"settings": [7, {"name": 5, "configuration": 1},
                 {"name": "LogSystem", "configuration": {"streams": [
                     3, {"name": 2, "severity": "Debug"}, {"name": "System", "severity": 4},
                     {"id": "2", "severity": "Debug"}, {"name": "Graphics", "severity": "Debug"}]}}]})",
             {Graphics, 0, 0x1fffff & ~Graphics, 0, 0, 0, 0}, nullptr},
            {"LoggerConfigurationNotAnObject",
             R"({"settings": [{"name": "LogSystem", "configuration": [1, 2]}]})", s_defaultMasks, nullptr},
            {"RootIsAnArray", "[]", {}, "Failed to validate against schema at keyword: type"},
            {"SettingsIsAnObject", R"({"settings": {}})", {}, "Failed to validate against schema at keyword: type"},
            // The logger cannot read it and keeps its defaults; the document stays in use.
            {"StreamsIsNotAnArray",
             R"({"settings": [{"name": "LogSystem", "configuration": {"streams": {"name": "All"}}}]})",
             s_defaultMasks, nullptr},
            {"OtherSystemsStreamsAreNotChecked",
             R"({"settings": [{"name": "DisplayCache", "configuration": {"streams": "anything"}},
                 {"name": "LogSystem", "configuration": {"streams": [{"name": "All", "severity": "Error"}]}}]})",
             s_allAtErrorMasks, nullptr},
        };

        class ProductSchemaTest : public ConfigCacheTest, public ::testing::WithParamInterface<ProductCase>
        {
        };
    }

    TEST_P(ProductSchemaTest, AcceptsWhatTheSystemsReadAndRejectsWhatConfiguresNothing)
    {
        m_cache.LoadSchema(ProductSchemaPath());
        ASSERT_TRUE(m_cache.CanValidate());
        // A null error marks a document the schema accepts: Load succeeds and no error is kept.
        // For a rejected document both results flip.
        const bool accepted = GetParam().error == nullptr;
        EXPECT_EQ(m_cache.Load(std::string(GetParam().document)), accepted);
        std::string error;
        EXPECT_EQ(m_cache.TryGetValidationError(error), !accepted);
        if (accepted)
        {
            Log::LoggerConfig config;
            // The return value is not checked, because accepted documents such as
            // StreamsIsNotAnArray can still hold a logger entry the logger cannot read. Only the
            // masks are compared.
            m_cache.InitializeConfig(config, s_loggerName, s_loggerGuid);
            EXPECT_EQ(config.m_streamSeverities, GetParam().masks);
        }
        else
        {
            EXPECT_EQ(error, GetParam().error);
        }
    }

    INSTANTIATE_TEST_SUITE_P(, ProductSchemaTest, ::testing::ValuesIn(s_productCases),
                             [](const auto& info) { return std::string(info.param.name); });
}
