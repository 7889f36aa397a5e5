/*
 * Checks the OpenGL probe that Tessaly runs with -cgl, against an X server each fixture starts
 * with its own options, and reads the JSON document the probe prints. TessalyOpenGlTest asks its
 * server for OpenGL. The two subclasses only override GetServerOptions, so they inherit Probe and
 * the runner and get a server without GLX, or one with OpenGL but with Composite turned off. Each
 * test checks that the exit status agrees with the name and code in the document.
 */
#include "Kelstow/Tools/ProgramRunner.hpp"
#include "Support/BuildTree.hpp"
#include "Support/XServer.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <regex>
#include <string>

namespace Orvia::Tests
{
    namespace
    {
        const std::string s_tessaly = Orvia::Tests::BinDirectory() + "/Tessaly";

        // The probe against this test's own X server, set as DISPLAY.
        class TessalyOpenGlTest : public XServerTest
        {
        protected:
            XServerOptions GetServerOptions() const override { return WithOpenGl(); }

            ChildResult Probe() { return m_tessaly.Run({"-cgl"}); }

            ProgramRunner m_tessaly{s_tessaly};
        };

        class TessalyWithoutGlxTest : public TessalyOpenGlTest
        {
        protected:
            XServerOptions GetServerOptions() const override { return {}; }
        };

        class TessalyWithoutArgbVisualTest : public TessalyOpenGlTest
        {
        protected:
            XServerOptions GetServerOptions() const override
            {
                // The X server argument "-extension Composite" turns Composite off while OpenGL
                // stays on, and the test below relies on that to leave the server without a 32-bit
                // visual.
                return WithOpenGl({.extraArguments = {"-extension", "Composite"}});
            }
        };
    }

    TEST_F(TessalyOpenGlTest, ReportsTheDriversVersion)
    {
        const ChildResult result = Probe();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        rapidjson::Document document;
        document.Parse(result.out.c_str());
        ASSERT_FALSE(document.HasParseError()) << result.out;
        EXPECT_STREQ(document["name"].GetString(), "Success");
        EXPECT_EQ(document["code"].GetInt(), 0);
        ASSERT_TRUE(document["data"]["version"].IsString()) << result.out;
        const std::string version = document["data"]["version"].GetString();
        // The version must start with two dot-separated numbers followed by a space or a dot, so
        // "4.6 Mesa" and "4.5.0" pass while "4" alone does not.
        EXPECT_TRUE(std::regex_search(version, std::regex("^[0-9]+\\.[0-9]+[ .]"))) << version;
    }

    TEST_F(TessalyWithoutGlxTest, AnswersPlatformUnsupportedWithoutAVersion)
    {
        const ChildResult result = Probe();
        // Code -1 in the document goes with exit status 255, the low eight bits of -1. The version
        // is an empty string here, whereas the failed-window case below gives false.
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, ResultDocument("Platform Unsupported", -1, "\"version\": \"\""));
    }

    // The probe's window needs a 32-bit visual: without one no window is made.
    TEST_F(TessalyWithoutArgbVisualTest, AnswersFailedWithoutAWindow)
    {
        const ChildResult result = Probe();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, ResultDocument("Failed", 1, "\"version\": false"));
    }
}
