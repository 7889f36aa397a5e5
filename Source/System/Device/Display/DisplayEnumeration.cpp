#include "System/Device/Display/DisplayEnumeration.hpp"

namespace Orvia::System::Device::Display::Enumeration
{
    bool MayEnumerate()
    {
        return true;
    }

    double RetryDelay()
    {
        return 500.0;
    }
}
