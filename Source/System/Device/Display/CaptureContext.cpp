#include "System/Device/Display/CaptureContext.hpp"

#include "System/Desktop/Window.hpp"
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Log/Log.hpp"
#include "System/Runtime/ApplicationAccess.hpp"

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
        m_displayId = id;
        const DisplayCache& cache = Runtime::GetApplicationDisplaySystem();
        const DisplayInfo* display = cache.GetDisplayInfo(id);
        if (display == nullptr)
        {
            return false;
        }
        // A virtual display's region is relative to its parent; the grab needs root-window pixels.
        Math::Rectangle area = region;
        if (display->parentId != NoDisplayID)
        {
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
        if (m_excludedWindow == nullptr)
        {
            m_platformContext->Capture(callback);
            return;
        }
        // Held through the grab, so that nobody shows or hides the window meanwhile. The grab
        // follows the hide at once: the server handles the unmap before the image request.
        Desktop::Window::VisibilityLock lock = m_excludedWindow->AcquireVisiblityLock();
        if (!lock.IsVisible())
        {
            m_platformContext->Capture(callback);
            return;
        }
        lock.Hide();
        // A throwing callback must not leave the window hidden.
        struct ShowAgain
        {
            Desktop::Window::VisibilityLock& lock;
            ~ShowAgain() { lock.Show(); }
        } showAgain{lock};
        m_platformContext->Capture(callback);
    }
}
