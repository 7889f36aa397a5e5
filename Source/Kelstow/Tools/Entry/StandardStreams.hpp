#pragma once

namespace Orvia::Kelstow::Tools::Entry
{
    // Opens each of standard input, output and error that the program was started without on
    // /dev/null, inheritable like any standard stream. Called first in main: a descriptor 0, 1
    // or 2 left free would be taken by the next thing opened (the X connection, the log file),
    // and what is meant for the stream would be written into that. False, with a line on
    // standard error where it is open, when /dev/null cannot be opened: the program must end.
    bool OpenClosedStandardStreams();

    // The exit status of a program that ends because OpenClosedStandardStreams failed.
    inline constexpr int s_closedStreamsExitCode = -1;
}
