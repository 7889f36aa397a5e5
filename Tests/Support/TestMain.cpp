#include <gtest/gtest.h>

// gtest's own main, but for one answer: a run whose every case skipped ends with the exit status
// that CTest reads as skipped (SKIP_RETURN_CODE). A failure decides first, and anything that
// happens after main (a leak found at exit, a crash in a destructor) replaces the status, so a
// skipped run that fails on its way out fails its test.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    constexpr int s_skippedStatus = 77;
    if (result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
    {
        return s_skippedStatus;
    }
    return result;
}
