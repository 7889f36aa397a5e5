#pragma once

#include <cstdint>

namespace Orvia::System::Log
{
    // One bit per log stream.
    enum class StreamID : std::uint32_t
    {
        Default = 0x1,
        System = 0x2,
        Graphics = 0x4,
        Network = 0x8,
        CoreService = 0x10,
        Vantrel = 0x20,
        Strunell = 0x40,
        Brisling = 0x80,
        Corrinth = 0x100,
        Feldane = 0x200,
        Pallwick = 0x400,
        Tessaly = 0x800,
        Quarlen = 0x1000,
        AutomationSystem = 0x2000,
        AutomationTargetSystem = 0x4000,
        ChangeDetectionSystem = 0x8000,
        ChangeReporterSystem = 0x10000,
        ExecutionPipeline = 0x20000,
        OverlaySystem = 0x40000,
        DisplayCache = 0x80000,
        ThreadingSystem = 0x100000,
        // The union of all streams; not a stream of its own.
        All = 0x1fffff,
    };

    // The stream's name; any value that is not one stream is an assertion.
    const char* ToString(StreamID stream);
}
