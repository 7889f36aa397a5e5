/*
 * Declares the display-cache system with its queries, the changes it makes to the display list,
 * and its two listener lists. All displays live in one vector addressed by 1-based id. Virtual
 * displays also have a record that pairs their id with the window they follow, where 0 means no
 * window. Each listener list has its own mutex, held only while the list is read or changed and
 * never while a callback runs. Refresh tries enumeration up to s_refreshAttempts times before it
 * reports failure.
 */
#pragma once

#include "System/Device/Display/DisplayID.hpp"
#include "System/Device/Display/DisplayInfo.hpp"
#include "System/Math/Rectangle.hpp"
#include "System/Runtime/Config.hpp"
#include "System/Runtime/System.hpp"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace Orvia::System::Processes
{
    // Only declared here, because this header takes the window solely by reference.
    class ProcessWindow;
}

namespace Orvia::System::Device::Display
{
    // The display-cache system: the monitors of the X screen (through XRandR), the virtual
    // displays cut out of them, and the active and primary display.
    class DisplayCache
        : public Runtime::System<DisplayCache, "DisplayCache", GUID{0x2741C9268DCB47A2ULL, 0x9DE7F385B2457F35ULL},
                                 Runtime::EmptyConfig, 0xC1F295C4>
    {
    public:
        using ActiveDisplayChangedCallback = std::function<void(DisplayID)>;
        using RefreshedCallback = std::function<void()>;

        DisplayCache() = default;
        ~DisplayCache() override;

        bool Initialize(const Runtime::IConfig* config) override;
        void GetExecutionParameters(Runtime::SystemExecutionParameters&) override {}

        bool IsDisplayAvailable(DisplayID id) const;
        std::size_t GetDisplayInfoCount() const { return m_displays.size(); }
        const DisplayInfo& GetDisplayInfo(std::size_t index) const;
        const DisplayInfo* GetDisplayInfo(DisplayID id) const;
        const Math::Rectangle& GetVirtualDesktopRect() const { return m_virtualDesktopRect; }
        const VirtualDisplay* GetVirtualDisplayInfo(DisplayID id) const;
        DisplayID GetActiveDisplay() const { return m_activeDisplay; }
        DisplayID GetPrimaryDisplay() const { return m_primaryDisplay; }
        DisplayID GetDefaultDisplay() const;
        DisplayID GetDisplay(int x, int y) const;

        void SetActiveDisplay(DisplayID id);
        bool Refresh(RefreshType reason);
        DisplayID AddVirtualDisplay(const Math::Rectangle& region);
        DisplayID AddVirtualDisplay(const Processes::ProcessWindow& window);
        void RefreshVirtualDisplayInfo(DisplayID id, const Math::Rectangle& region);
        void RemoveVirtualDisplayInfo(DisplayID id);

        void AddOnActiveDisplayChangedCallback(const void* owner, ActiveDisplayChangedCallback&& callback);
        void RemoveOnActiveDisplayChangedCallback(const void* owner);
        void AddOnRefreshedCallback(const void* owner, RefreshedCallback&& callback);
        void RemoveOnRefreshedCallback(const void* owner);

        static constexpr int s_refreshAttempts = 100;

    private:
        bool InitializePlatform();
        void IterateThroughDevices();
        void IterateThroughDevicesPlatform();
        DisplayID AddVirtualDisplayInternal(const Math::Rectangle& region);
        DisplayInfo& AppendDisplay();
        void FireRefreshed();

        DisplayID m_primaryDisplay = NoDisplayID;
        DisplayID m_activeDisplay = NoDisplayID;
        Math::Rectangle m_virtualDesktopRect{};
        std::vector<DisplayInfo> m_displays;
        std::vector<VirtualDisplay> m_virtualDisplays;
        std::vector<std::pair<const void*, ActiveDisplayChangedCallback>> m_activeDisplayChangedCallbacks;
        std::mutex m_activeDisplayChangedMutex;
        std::vector<std::pair<const void*, RefreshedCallback>> m_refreshedCallbacks;
        std::mutex m_refreshedMutex;
    };
}
