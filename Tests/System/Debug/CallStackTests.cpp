/*
 * Checks CallStack::ShortenPath, which cuts a path down to what follows the last folder named
 * exactly Source and keeps the separator after that folder. The parameterised table covers both
 * separator kinds, repeated and look-alike folders, and paths too short to match. The two plain
 * tests check that a match never uses the character before the argument, and that the function can
 * run in a constant expression.
 */
#include "System/Debug/CallStack.hpp"

#include <gtest/gtest.h>

#include <string>

namespace
{
    using Orvia::System::Debug::CallStack;

    // One input path and the suffix that ShortenPath must return for it.
    struct ShortenCase
    {
        const char* path;
        const char* expected;

        // Lets gtest show a failing case as its quoted path rather than as raw struct bytes.
        friend void PrintTo(const ShortenCase& value, std::ostream* os) { *os << '"' << value.path << '"'; }
    };

    class ShortenPathTest : public testing::TestWithParam<ShortenCase>
    {
    };

    TEST_P(ShortenPathTest, KeepsThePartAfterTheLastSourceFolder)
    {
        const ShortenCase& shortenCase = GetParam();
        const char* result = CallStack::ShortenPath(shortenCase.path);
        EXPECT_STREQ(result, shortenCase.expected);
        // The result is always a pointer into the argument, never a copy.
        const std::string path = shortenCase.path;
        // The result must fall between the start of the argument and its terminator. For the empty
        // path, that means the result is the argument itself.
        EXPECT_GE(result, shortenCase.path);
        EXPECT_LE(result, shortenCase.path + path.size());
    }

    // Worked cases: in "/a/Source/b/Source/c.cpp" the second Source wins, giving "/c.cpp".
    // "/Source" and "Source/" stay whole because the folder needs a separator on each side of it.
    INSTANTIATE_TEST_SUITE_P(
        Paths, ShortenPathTest,
        testing::Values(ShortenCase{"/home/dev/Source/System/Error/Exception", "/System/Error/Exception"},
                        ShortenCase{"C:\\work\\Source\\System\\Log", "\\System\\Log"},
                        ShortenCase{"/a/Source/b/Source/c.cpp", "/c.cpp"},
                        ShortenCase{"/mixed\\Source/file.cpp", "/file.cpp"},
                        ShortenCase{"/home/dev/MySource/System/Log.cpp", "/home/dev/MySource/System/Log.cpp"},
                        ShortenCase{"Source/System/Log.cpp", "Source/System/Log.cpp"},
                        ShortenCase{"/Source/", "/"},
                        ShortenCase{"/Source", "/Source"},
                        ShortenCase{"/Sourc/", "/Sourc/"},
                        ShortenCase{"/home/dev/Tests/Log.cpp", "/home/dev/Tests/Log.cpp"},
                        ShortenCase{"Source/", "Source/"},
                        ShortenCase{"/", "/"},
                        ShortenCase{"", ""}),
        [](const testing::TestParamInfo<ShortenCase>& info) { return "Case" + std::to_string(info.index); });

    TEST(ShortenPath, NeverReadsBeforeTheFirstCharacter)
    {
        // A separator right after "Source" at the very start would need the character before
        // the path; the text in front of the argument must not make it match.
        const char buffer[] = "/Source/x";
        EXPECT_STREQ(CallStack::ShortenPath(buffer + 1), "Source/x");
    }

    TEST(ShortenPath, WorksAtCompileTime)
    {
        // static constexpr forces the call to be evaluated during compilation; the literal has
        // static storage, so the pointer stays valid at run time.
        static constexpr const char* shortened = CallStack::ShortenPath("/r/Source/System/A.cpp");
        EXPECT_STREQ(shortened, "/System/A.cpp");
    }
}
