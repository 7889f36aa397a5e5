#pragma once

#include <string>

// What differs between the build trees that run the tests, answered in one place: this file's
// source is the only one that the build gives the tree's folders.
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
