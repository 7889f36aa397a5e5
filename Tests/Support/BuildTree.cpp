/*
 * Answers the build tree's folders from macros the build defines, and whether a sanitizer was
 * compiled in.
 */
#include "Support/BuildTree.hpp"

namespace Orvia::Tests
{
    std::string BinDirectory() { return ORVIA_BIN_DIR; }

    std::string TestBinDirectory() { return ORVIA_TEST_BIN_DIR; }

    bool RunsUnderSanitizers()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return true;
#else
        return false;
#endif
    }
}
