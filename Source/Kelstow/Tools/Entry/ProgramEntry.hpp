#pragma once

#include "System/NativeDisplay.hpp"

#include <cstdint>
#include <string_view>

// The entry steps both programs share: each program's Main and Application call them.
namespace Orvia::Kelstow::Tools::Entry
{
    // Makes Xlib thread-safe, installs the handler that ends the process on a lost connection,
    // then opens the default display. Null when it cannot be opened.
    Display* OpenDefaultDisplay();

    // Hands the arguments and the display to the application's run (ending other running copies
    // of the program first), closes the display afterwards and answers the application's exit code.
    int RunApplication(int argc, char** argv, Display* display);

    // The help text and a line feed on standard output.
    void PrintHelp();
    // The document of every return code and a line feed on standard output.
    void PrintReturnCodeTable();
    // Makes the code named `name` under the parameter the application's exit code and prints its
    // document. A name the parameter does not hold changes and prints nothing.
    void SetAndPrintReturnCode(std::uint32_t parameterId, std::string_view name);
}
