// Prints what the platform functions answer, one per line: version string, label.
#include "System/Utilities/Platform.hpp"

#include <iostream>

int main()
{
    using Orvia::System::Utilities::Platform;
    std::cout << Platform::GetVersionString() << '\n' << Platform::GetLabel() << '\n';
    return 0;
}
