// A test executable whose cases skip, with the test executables' own main, and a way out chosen
// by ORVIA_SKIPPED_CASES_EXIT: "clean", "leak" (a block that nothing frees, which the leak check
// of a sanitizer build finds at exit) or "crash" (an abort in a static destructor), once a case
// has run: listing the cases ends cleanly. One case passes, for a run that skips only some.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
    const std::string s_exit = [] {
        const char* value = std::getenv("ORVIA_SKIPPED_CASES_EXIT");
        return std::string(value == nullptr ? "clean" : value);
    }();

    bool s_caseRan = false;

    struct CrashAtExit
    {
        ~CrashAtExit()
        {
            if (s_caseRan && s_exit == "crash")
            {
                std::abort();
            }
        }
    } s_crashAtExit;

    void* volatile s_block = nullptr;

    TEST(SkippedCases, SkipsFirst)
    {
        s_caseRan = true;
        if (s_exit == "leak")
        {
            s_block = std::malloc(64);
            s_block = nullptr;
        }
        GTEST_SKIP() << "skipped on purpose";
    }

    TEST(SkippedCases, SkipsSecond)
    {
        s_caseRan = true;
        GTEST_SKIP() << "skipped on purpose";
    }

    TEST(SkippedCases, Passes) { SUCCEED(); }
}
