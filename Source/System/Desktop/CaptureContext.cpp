/*
 * Resolves a display ID through the application's display cache, moves a region into root-window
 * coordinates and passes both to a platform capture context. The platform context is created
 * together with this object and freed through ReleasePlatformCaptureContext. Capture forwards the
 * callback to whatever area the platform context last stored.
 */
#include "System/Desktop/CaptureContext.hpp"

#include "System/Device/Display/DisplayCache.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/Application.hpp"

ORVIA_LOG_CONTEXT(System);

namespace Orvia::System::Device::Display
{
    CaptureContext::CaptureContext()
        : m_platformContext(new PlatformCaptureContext, &CaptureContext::ReleasePlatformCaptureContext)
    {
    }

    void CaptureContext::ReleasePlatformCaptureContext(PlatformCaptureContext* context)
    {
        delete context;
    }

    bool CaptureContext::Initialize(DisplayID id, const Math::Rectangle& region)
    {
        // The ID is stored even when the lookup below fails and false is returned.
        m_displayId = id;
        const DisplayCache& cache = Runtime::Application::GetDisplaySystem();
        const DisplayInfo* display = cache.GetDisplayInfo(id);
        if (display == nullptr)
        {
            return false;
        }
        // A virtual display's region is relative to its parent; the grab needs root-window pixels.
        Math::Rectangle area = region;
        if (display->parentId != NoDisplayID)
        {
            // A parent missing from the cache leaves the region unshifted; a parent at x 1920
            // turns left 0, right 800 into 1920 and 2720.
            if (const DisplayInfo* parent = cache.GetDisplayInfo(display->parentId))
            {
                area.left += parent->x;
                area.right += parent->x;
                area.top += parent->y;
                area.bottom += parent->y;
            }
        }
        return m_platformContext->Initialize(*display, area);
    }

    void CaptureContext::Capture(const CaptureCallback& callback)
    {
        ORVIA_LOG(System, Verbose, "Called: Capture");
        m_platformContext->Capture(callback);
    }
}
