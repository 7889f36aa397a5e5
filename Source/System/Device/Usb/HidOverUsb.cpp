#include "System/Device/Usb/HidOverUsb.hpp"

#include "System/Log/Log.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Usb
{
    bool HidOverUsb::IsEnabled()
    {
        return IsEnabledPlatform();
    }

    bool HidOverUsb::NeedsDisable()
    {
        return NeedsDisablePlatform();
    }

    bool HidOverUsb::Enable()
    {
        return EnablePlatform();
    }

    bool HidOverUsb::Disable()
    {
        return DisablePlatform();
    }

    bool HidOverUsb::Initialize()
    {
        m_initialized = InitializePlatform();
        return m_initialized;
    }

    void HidOverUsb::SendReport(std::uint8_t reportId, const std::uint8_t* report, std::uint64_t size)
    {
        SendReportPlatform(reportId, report, size);
    }

    void HidOverUsb::Destroy()
    {
        DestroyPlatform();
        m_initialized = false;
    }
}
