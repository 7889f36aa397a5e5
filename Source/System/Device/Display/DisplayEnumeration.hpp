#pragma once

namespace Orvia::System::Device::Display::Enumeration
{
    // How the display cache meets a server in the middle of a configuration change. The programs
    // link DisplayEnumeration.cpp; a test copy links its own definitions, which stand in for such
    // a server, so no test hook ships in a program.

    // Whether an enumeration asks the server for its monitors; one that does not finds none.
    bool MayEnumerate();

    // Milliseconds between the attempts of a refresh that found no monitor.
    double RetryDelay();
}
