/*
 * Keeps the list of displays: first the monitors found by platform enumeration, then virtual
 * displays cut out of them, each addressed by a 1-based id equal to its position. Refresh rebuilds
 * the whole list, retrying until a monitor appears. It then re-adds the virtual displays that
 * follow a window, and carries the active display over by monitor name before telling refresh
 * listeners. A change of active display is announced to its own listeners. Each listener list is
 * keyed by owner pointer and guarded by its own mutex.
 */
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Device/Display/DisplayEnumeration.hpp"

#include "System/Error/Assertion.hpp"
#include "System/Log/Log.hpp"
#include "System/Processes/ProcessWindow.hpp"
#include "System/Threads/Sleep.hpp"

#include <algorithm>
#include <cstdlib>

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Display
{
    namespace
    {
        // Names a refresh reason for the log. A value not listed here reaches the assertion and
        // yields an empty string.
        const char* ToString(RefreshType reason)
        {
            switch (reason)
            {
            case RefreshType::Undefined: return "Undefined";
            case RefreshType::DisplayAdded: return "DisplayAdded";
            case RefreshType::DisplayChanged: return "DisplayChanged";
            case RefreshType::DisplayRemoved: return "DisplayRemoved";
            case RefreshType::_count: return "_count";
            }
            ORVIA_ASSERT(false, "Implementation of case directive is missing.");
            return "";
        }

        // The callbacks are called on a copy, outside the lock, so that a callback may add or
        // remove callbacks.
        template <typename Callback, typename... Args>
        void Fire(std::mutex& mutex, const std::vector<std::pair<const void*, Callback>>& callbacks, Args... args)
        {
            std::vector<std::pair<const void*, Callback>> copy;
            {
                const std::lock_guard lock(mutex);
                copy = callbacks;
            }
            for (const auto& entry : copy)
            {
                // Arguments are taken by value and handed to every callback in list order.
                entry.second(args...);
            }
        }

        template <typename Callback>
        void AddCallback(std::mutex& mutex, std::vector<std::pair<const void*, Callback>>& callbacks,
                         const void* owner, Callback&& callback)
        {
            const std::lock_guard lock(mutex);
            // Each owner has one callback: adding again for the same owner replaces it in place,
            // so it keeps its position in the firing order.
            for (auto& entry : callbacks)
            {
                if (entry.first == owner)
                {
                    entry.second = std::move(callback);
                    return;
                }
            }
            callbacks.emplace_back(owner, std::move(callback));
        }

        template <typename Callback>
        void RemoveCallback(std::mutex& mutex, std::vector<std::pair<const void*, Callback>>& callbacks,
                            const void* owner)
        {
            const std::lock_guard lock(mutex);
            // Removes every entry of this owner; an unknown owner changes nothing.
            std::erase_if(callbacks, [owner](const auto& entry) { return entry.first == owner; });
        }
    }

    DisplayCache::~DisplayCache()
    {
        ORVIA_LOG(DisplayCache, Debug, "Display cache destroyed.");
    }

    bool DisplayCache::Initialize(const Runtime::IConfig*)
    {
        // Routes this system's log context to the display-cache stream before anything is logged.
        macro_logContext.stream = Log::StreamID::DisplayCache;
        Log::ContextRegistry::UpdateContext(macro_logContext);
        // InitializePlatform has nothing to set up here and always returns true, so the displays
        // are enumerated once at start and Initialize never fails.
        if (InitializePlatform())
        {
            IterateThroughDevices();
        }
        return true;
    }

    bool DisplayCache::InitializePlatform()
    {
        return true;
    }

    DisplayInfo& DisplayCache::AppendDisplay()
    {
        // Ids are 1-based positions: the first display appended gets id 1, so a lookup by id reads
        // index id - 1. The returned reference points into the vector and is invalidated by the
        // next append.
        DisplayInfo& display = m_displays.emplace_back();
        display.id = static_cast<DisplayID>(m_displays.size());
        return display;
    }

    void DisplayCache::IterateThroughDevices()
    {
        IterateThroughDevicesPlatform();
        // The virtual desktop rectangle starts from the zero rectangle, so min and max keep the
        // origin inside it: one monitor at (1920,0) of 1920x1080 yields (0,0)-(3840,1080). With
        // several primary monitors, the last one listed wins.
        for (const DisplayInfo& display : m_displays)
        {
            if (display.primary)
            {
                m_primaryDisplay = display.id;
            }
            m_virtualDesktopRect.left = std::min<std::int32_t>(m_virtualDesktopRect.left, display.x);
            m_virtualDesktopRect.top = std::min<std::int32_t>(m_virtualDesktopRect.top, display.y);
            m_virtualDesktopRect.right = std::max<std::int32_t>(m_virtualDesktopRect.right, display.x + display.width);
            m_virtualDesktopRect.bottom =
                std::max<std::int32_t>(m_virtualDesktopRect.bottom, display.y + display.height);
            ORVIA_LOG(DisplayCache, Always, "Display #", display.id, " (", display.x, ",", display.y, " ",
                      display.width, "x", display.height, ")", display.parentId != NoDisplayID ? " virtual" : "",
                      display.id == m_primaryDisplay ? " primary" : "",
                      display.id == m_activeDisplay ? " active." : ".");
        }
    }

    bool DisplayCache::IsDisplayAvailable(DisplayID id) const
    {
        // Valid ids run from 1 to the display count, and NoDisplayID also counts as available.
        return id == NoDisplayID || (id != 0 && id <= m_displays.size());
    }

    const DisplayInfo& DisplayCache::GetDisplayInfo(std::size_t index) const
    {
        ORVIA_ASSERT(index < m_displays.size(), "Parameter 'index' is out-of-range.");
        return m_displays[index];
    }

    const DisplayInfo* DisplayCache::GetDisplayInfo(DisplayID id) const
    {
        // Id 0 and ids past the list yield null instead of asserting, unlike the index overload.
        if (id == 0 || id > m_displays.size())
        {
            return nullptr;
        }
        return &m_displays[id - 1];
    }

    const VirtualDisplay* DisplayCache::GetVirtualDisplayInfo(DisplayID id) const
    {
        for (const VirtualDisplay& display : m_virtualDisplays)
        {
            if (display.id == id)
            {
                return &display;
            }
        }
        return nullptr;
    }

    DisplayID DisplayCache::GetDefaultDisplay() const
    {
        if (m_activeDisplay != NoDisplayID)
        {
            return m_activeDisplay;
        }
        if (m_primaryDisplay != NoDisplayID)
        {
            return m_primaryDisplay;
        }
        // The fallback order is active, then primary, then display 1 when any display exists.
        return m_displays.empty() ? NoDisplayID : DisplayID{1};
    }

    DisplayID DisplayCache::GetDisplay(int x, int y) const
    {
        DisplayID found = NoDisplayID;
        std::uint64_t foundArea = 0;
        for (const DisplayInfo& display : m_displays)
        {
            // Edges are inclusive, so a point on a border shared by two displays matches both.
            // Among matches the smallest area wins, and on a tie the first one found stays.
            if (x < display.x || x > display.x + display.width || y < display.y || y > display.y + display.height)
            {
                continue;
            }
            const std::uint64_t area = static_cast<std::uint64_t>(display.width) * display.height;
            if (found == NoDisplayID || area < foundArea)
            {
                found = display.id;
                foundArea = area;
            }
        }
        return found;
    }

    void DisplayCache::SetActiveDisplay(DisplayID id)
    {
        // Setting the current value again is a no-op and fires nothing.
        if (id == m_activeDisplay)
        {
            return;
        }
        ORVIA_LOG(DisplayCache, Verbose, "SetActiveDisplay from ", m_activeDisplay, " to ", id, ".");
        m_activeDisplay = id;
        // Listeners run synchronously on the calling thread, after the new id is stored.
        Fire(m_activeDisplayChangedMutex, m_activeDisplayChangedCallbacks, id);
    }

    void DisplayCache::FireRefreshed()
    {
        Fire(m_refreshedMutex, m_refreshedCallbacks);
    }

    bool DisplayCache::Refresh(RefreshType reason)
    {
        ORVIA_LOG(DisplayCache, Debug, "Refresh start");
        ORVIA_LOG(DisplayCache, Verbose, "Called: Refresh");
        ORVIA_LOG(DisplayCache, Info, "Display cache refresh reason: ", ToString(reason));

        const DisplayID previousActive = m_activeDisplay;
        const DisplayInfo* previousRecord = GetDisplayInfo(previousActive);
        // The name is copied now because clearing the list below destroys the record it was read
        // from.
        const std::string previousName = previousRecord != nullptr ? previousRecord->name : std::string();
        // The virtual displays are copied so that the ones backed by a window can be re-created
        // against the new monitors.
        const std::vector<VirtualDisplay> previousVirtualDisplays = m_virtualDisplays;

        // The active id is left as it is, so the platform pass does not pick a new one from the
        // pointer position.
        m_displays.clear();
        m_virtualDisplays.clear();
        m_primaryDisplay = NoDisplayID;
        m_virtualDesktopRect = {};

        bool found = false;
        // Makes up to s_refreshAttempts passes, sleeping Enumeration::RetryDelay() after each
        // empty one and warning on every tenth: with 100 attempts, warnings go out at 10, 20 and
        // so on up to 100.
        for (int attempt = 1; attempt <= s_refreshAttempts; ++attempt)
        {
            IterateThroughDevices();
            if (!m_displays.empty())
            {
                found = true;
                break;
            }
            if (attempt % 10 == 0)
            {
                ORVIA_LOG(DisplayCache, Warning, "Failed to find displays, retry ", attempt, " / ", s_refreshAttempts);
            }
            Thread::Sleep(Enumeration::RetryDelay());
        }

        if (!found)
        {
            ORVIA_LOG(DisplayCache, Warning, "No display found, no active display set.");
            SetActiveDisplay(NoDisplayID);
        }
        else
        {
            // Only virtual displays backed by a window are re-created, from the window's current
            // frame, and those without one are dropped. The re-created ones get new ids after the
            // monitors, in their old order.
            for (const VirtualDisplay& display : previousVirtualDisplays)
            {
                if (display.window != 0)
                {
                    AddVirtualDisplay(Processes::ProcessWindow(display.window));
                }
            }
            if (previousActive != NoDisplayID)
            {
                // The active display follows its monitor by name, and the first match wins. That
                // is a monitor, since monitors are appended before the virtual displays that copy
                // their names. With no match, the primary display becomes active.
                DisplayID target = m_primaryDisplay;
                for (const DisplayInfo& display : m_displays)
                {
                    if (display.name == previousName)
                    {
                        target = display.id;
                        break;
                    }
                }
                if (target != m_activeDisplay)
                {
                    SetActiveDisplay(target);
                }
            }
        }
        // Refresh listeners are told whether or not any display was found.
        FireRefreshed();
        ORVIA_LOG(DisplayCache, Debug, "Refresh end");
        return found;
    }

    DisplayID DisplayCache::AddVirtualDisplayInternal(const Math::Rectangle& region)
    {
        const DisplayInfo* parent = nullptr;
        Math::Rectangle overlap{};
        std::int64_t overlapArea = 0;
        for (const DisplayInfo& display : m_displays)
        {
            // Only monitors can be parents, so a virtual display is never nested inside another.
            if (display.parentId != NoDisplayID)
            {
                continue;
            }
            const Math::Rectangle candidate{
                std::max<std::int32_t>(region.left, display.x), std::max<std::int32_t>(region.top, display.y),
                std::min<std::int32_t>(region.right, display.x + display.width),
                std::min<std::int32_t>(region.bottom, display.y + display.height)};
            // Width and height are 64-bit so their product cannot overflow; an empty or negative
            // overlap means the region misses this monitor.
            const std::int64_t width = static_cast<std::int64_t>(candidate.right) - candidate.left;
            const std::int64_t height = static_cast<std::int64_t>(candidate.bottom) - candidate.top;
            if (width <= 0 || height <= 0)
            {
                continue;
            }
            // The monitor with the largest overlap becomes the parent, and on a tie the earlier
            // one stays. For example, region (100,100)-(2100,600) over monitors at (0,0) and
            // (1920,0), both 1920x1080, overlaps 1820x500 and 180x500. The first monitor is chosen
            // and the virtual display becomes (100,100) 1820x500 relative to it.
            if (parent == nullptr || width * height > overlapArea)
            {
                parent = &display;
                overlap = candidate;
                overlapArea = width * height;
            }
        }
        if (parent == nullptr)
        {
            return NoDisplayID;
        }
        // Copied because AppendDisplay may reallocate the vector and leave parent dangling.
        const DisplayInfo parentCopy = *parent;
        DisplayInfo& display = AppendDisplay();
        display.name = parentCopy.name;
        display.parentId = parentCopy.id;
        display.monitorIndex = parentCopy.monitorIndex;
        display.width = static_cast<std::uint16_t>(std::abs(overlap.right - overlap.left));
        display.height = static_cast<std::uint16_t>(std::abs(overlap.bottom - overlap.top));
        display.logicalWidth = display.width;
        display.logicalHeight = display.height;
        display.scaleX = 1.0;
        display.scaleY = 1.0;
        // The position is relative to the parent monitor, not to the root window.
        display.x = static_cast<std::int16_t>(overlap.left - parentCopy.x);
        display.y = static_cast<std::int16_t>(overlap.top - parentCopy.y);
        display.refreshRate = parentCopy.refreshRate;
        display.primary = false;
        ORVIA_LOG(DisplayCache, Always, "Display #", display.id, " (", display.x, ",", display.y, " ", display.width,
                  "x", display.height, ")", " virtual");
        return display.id;
    }

    DisplayID DisplayCache::AddVirtualDisplay(const Math::Rectangle& region)
    {
        const DisplayID id = AddVirtualDisplayInternal(region);
        if (id == NoDisplayID)
        {
            ORVIA_LOG(DisplayCache, Warning, "Failed to add virtual display for parameter 'region'.");
            return NoDisplayID;
        }
        // Window handle 0 marks a virtual display that only has a region, which Refresh does not
        // re-create.
        m_virtualDisplays.push_back({id, 0});
        return id;
    }

    DisplayID DisplayCache::AddVirtualDisplay(const Processes::ProcessWindow& window)
    {
        if (window.GetHandle() == 0)
        {
            ORVIA_LOG(DisplayCache, Warning, "Parameter 'window' is not valid.");
            return NoDisplayID;
        }
        const Math::Rectangle frame = window.GetFrame();
        // A zero-area frame is rejected here; a frame that overlaps no monitor fails in
        // AddVirtualDisplayInternal.
        if (static_cast<std::int64_t>(frame.right - frame.left) * (frame.bottom - frame.top) == 0)
        {
            ORVIA_LOG(DisplayCache, Warning, "Frame of parameter 'window' is not valid.");
            return NoDisplayID;
        }
        const DisplayID id = AddVirtualDisplayInternal(frame);
        if (id == NoDisplayID)
        {
            ORVIA_LOG(DisplayCache, Warning, "Failed to add virtual display for parameter 'window'.");
            return NoDisplayID;
        }
        m_virtualDisplays.push_back({id, window.GetHandle()});
        return id;
    }

    void DisplayCache::RefreshVirtualDisplayInfo(DisplayID id, const Math::Rectangle& region)
    {
        // Id 0 wraps to the largest index, so it fails the same bound as an id past the list.
        const std::size_t index = static_cast<std::size_t>(id) - 1;
        ORVIA_ASSERT(index < m_displays.size(), "Parameter 'displayID' is not referencing a known display.");
        DisplayInfo& display = m_displays[index];
        // The region's edges are stored directly as position and size, and the logical size equals
        // the pixel size, as for every virtual display.
        display.x = static_cast<std::int16_t>(region.left);
        display.y = static_cast<std::int16_t>(region.top);
        display.width = display.logicalWidth = static_cast<std::uint16_t>(std::abs(region.right - region.left));
        display.height = display.logicalHeight = static_cast<std::uint16_t>(std::abs(region.bottom - region.top));
        FireRefreshed();
    }

    void DisplayCache::RemoveVirtualDisplayInfo(DisplayID id)
    {
        const auto entry = std::find_if(m_virtualDisplays.begin(), m_virtualDisplays.end(),
                                        [id](const VirtualDisplay& display) { return display.id == id; });
        if (entry == m_virtualDisplays.end())
        {
            return;
        }
        m_virtualDisplays.erase(entry);
        // If the removed display was active, the primary takes over first, so Refresh carries
        // activity over by the primary's name.
        if (id == m_activeDisplay)
        {
            SetActiveDisplay(m_primaryDisplay);
        }
        // The full rebuild renumbers the remaining virtual displays, so ids held elsewhere may
        // change.
        Refresh(RefreshType::DisplayRemoved);
    }

    void DisplayCache::AddOnActiveDisplayChangedCallback(const void* owner, ActiveDisplayChangedCallback&& callback)
    {
        AddCallback(m_activeDisplayChangedMutex, m_activeDisplayChangedCallbacks, owner, std::move(callback));
    }

    void DisplayCache::RemoveOnActiveDisplayChangedCallback(const void* owner)
    {
        RemoveCallback(m_activeDisplayChangedMutex, m_activeDisplayChangedCallbacks, owner);
    }

    void DisplayCache::AddOnRefreshedCallback(const void* owner, RefreshedCallback&& callback)
    {
        AddCallback(m_refreshedMutex, m_refreshedCallbacks, owner, std::move(callback));
    }

    void DisplayCache::RemoveOnRefreshedCallback(const void* owner)
    {
        RemoveCallback(m_refreshedMutex, m_refreshedCallbacks, owner);
    }
}
