#include "System/Device/Display/CaptureContextMemory_linux.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

// Older C libraries lack the names; the kernel has known the advice since 5.14 and answers
// EINVAL before that.
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace Orvia::System::Device::Display
{
    namespace
    {
        constexpr std::uintptr_t s_hugePageSize = std::uintptr_t{1} << 21;

        std::uintptr_t AlignDown(std::uintptr_t address, std::uintptr_t alignment)
        {
            return address & ~(alignment - 1);
        }

        std::uintptr_t AlignUp(std::uintptr_t address, std::uintptr_t alignment)
        {
            return AlignDown(address + alignment - 1, alignment);
        }
    }

    void PrepareCaptureCopy(const unsigned char* source, std::size_t sourceSize, unsigned char* target,
                            std::size_t targetSize)
    {
        const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto sourceStart = reinterpret_cast<std::uintptr_t>(source);
        const std::uintptr_t firstPage = AlignDown(sourceStart, pageSize);
        madvise(reinterpret_cast<void*>(firstPage), sourceStart + sourceSize - firstPage, MADV_POPULATE_READ);

        // Only whole huge pages inside the target: the memory around it belongs to others.
        const auto targetStart = reinterpret_cast<std::uintptr_t>(target);
        const std::uintptr_t hugeStart = AlignUp(targetStart, s_hugePageSize);
        const std::uintptr_t hugeEnd = AlignDown(targetStart + targetSize, s_hugePageSize);
        if (hugeEnd > hugeStart)
        {
            madvise(reinterpret_cast<void*>(hugeStart), hugeEnd - hugeStart, MADV_HUGEPAGE);
        }
    }
}
