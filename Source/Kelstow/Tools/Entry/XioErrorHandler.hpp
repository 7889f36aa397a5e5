#pragma once

#include "System/NativeDisplay.hpp"

namespace Orvia::Kelstow::Tools::Entry
{
    // Installed with XSetIOErrorHandler: a lost X connection ends the process at once with status 0.
    [[noreturn]] int XioErrorHandler(Display* display);
}
