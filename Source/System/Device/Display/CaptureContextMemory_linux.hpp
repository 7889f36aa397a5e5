#pragma once

#include <cstddef>

namespace Orvia::System::Device::Display
{
    // Readies the two sides of the capture's one copy. Each page of a fresh buffer costs a fault
    // on its first touch, and on a virtual machine a fault costs more than copying the page:
    // the grabbed pixels are mapped in one call, and the target, written whole at once, is
    // asked for huge pages. Only advice: what the kernel does not offer changes nothing.
    void PrepareCaptureCopy(const unsigned char* source, std::size_t sourceSize, unsigned char* target,
                            std::size_t targetSize);
}
