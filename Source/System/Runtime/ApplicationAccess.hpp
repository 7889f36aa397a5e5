#pragma once

#include "System/NativeDisplay.hpp"

#include <string>

namespace Orvia::System::Device::Display
{
    class DisplayCache;
}

// The few things of the running application that code outside Runtime asks for, without the
// application class and everything it declares. Each asserts when no application exists.
namespace Orvia::System::Runtime
{
    // The program's X connection slot: null, or pointing at a connection that may be null.
    ::Display** GetApplicationDisplay();
    // The folder of the program's executable, where its resources lie beside it.
    const std::string& GetApplicationDirectory();
    // The application's cache of connected displays.
    Device::Display::DisplayCache& GetApplicationDisplaySystem();
}
