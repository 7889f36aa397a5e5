#pragma once

#include "System/Device/Display/DisplayID.hpp"
#include "System/Runtime/Config.hpp"
#include "System/Runtime/System.hpp"

namespace Orvia::System::Device::Display
{
    // The display-cache system: the displays and the active and primary display.
    class DisplayCache
        : public Runtime::System<DisplayCache, "DisplayCache", GUID{0x2741C9268DCB47A2ULL, 0x9DE7F385B2457F35ULL},
                                 Runtime::EmptyConfig, 0xC1F295C4>
    {
    public:
        DisplayCache() = default;
        ~DisplayCache() override;

        bool Initialize(const Runtime::IConfig* config) override;
        void GetExecutionParameters(Runtime::SystemExecutionParameters&) override {}

        DisplayID GetActiveDisplayID() const { return m_activeDisplay; }
        DisplayID GetPrimaryDisplayID() const { return m_primaryDisplay; }

    private:
        bool InitializePlatform();

        DisplayID m_activeDisplay = NoDisplayID;
        DisplayID m_primaryDisplay = NoDisplayID;
    };
}
