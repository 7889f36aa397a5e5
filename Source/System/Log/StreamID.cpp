/*
 * Turns a single-bit stream value into its name for log output.
 */
#include "System/Log/StreamID.hpp"

#include "System/Error/Assertion.hpp"

namespace Orvia::System::Log
{
    const char* ToString(StreamID stream)
    {
        // Only a value with exactly one listed bit set matches a case; All, 0 and any combination
        // of bits fall to the default.
        switch (stream)
        {
        case StreamID::Default: return "Default";
        case StreamID::System: return "System";
        case StreamID::Graphics: return "Graphics";
        case StreamID::Network: return "Network";
        case StreamID::CoreService: return "CoreService";
        case StreamID::Vantrel: return "Vantrel";
        case StreamID::Strunell: return "Strunell";
        case StreamID::Brisling: return "Brisling";
        case StreamID::Corrinth: return "Corrinth";
        case StreamID::Feldane: return "Feldane";
        case StreamID::Pallwick: return "Pallwick";
        case StreamID::Tessaly: return "Tessaly";
        case StreamID::Quarlen: return "Quarlen";
        case StreamID::AutomationSystem: return "AutomationSystem";
        case StreamID::AutomationTargetSystem: return "AutomationTargetSystem";
        case StreamID::ChangeDetectionSystem: return "ChangeDetectionSystem";
        case StreamID::ChangeReporterSystem: return "ChangeReporterSystem";
        case StreamID::ExecutionPipeline: return "ExecutionPipeline";
        case StreamID::OverlaySystem: return "OverlaySystem";
        case StreamID::DisplayCache: return "DisplayCache";
        case StreamID::ThreadingSystem: return "ThreadingSystem";
        default: break;
        }
        // An unmatched value asserts. Where the assertion does not stop the program, the caller
        // still gets a non-null, empty name.
        ORVIA_ASSERT(false, "Implementation of case directive is missing.");
        return "";
    }
}
