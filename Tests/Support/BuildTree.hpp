#pragma once

#include <string>

// What differs between the build trees that run the tests. The test sources compile alike in
// every tree, so that a second tree can take their objects from the first; this file's source
// is compiled by each tree for itself and answers for it.
namespace Orvia::Tests
{
    // The folder of the programs, their resources and the test executables.
    std::string BinDirectory();
    // The folder of the helper programs the tests start.
    std::string TestBinDirectory();
    // Whether the code under test carries the address or thread sanitizer, whose runtime then
    // runs the tests too.
    bool RunsUnderSanitizers();
}
