/*
 * Enumerates the monitors of the X screen for the display cache. Each pass reads the desktop DPI
 * and the current refresh rate once. It then describes every active XRandR monitor, or the whole
 * screen as one primary display when the server lacks RandR. For each display it derives a scale
 * by comparing desktop DPI with physical DPI, and a logical size from that scale. The first
 * monitor under the mouse pointer becomes active, but only while no active display is set. No
 * display is added without an X connection or when Enumeration::MayEnumerate says no.
 */
#include "System/Device/Display/DisplayCache.hpp"
#include "System/Device/Display/DisplayEnumeration.hpp"

#include "System/Device/Mouse/Mouse.hpp"
#include "System/Error/Assertion.hpp"
#include "System/Runtime/ApplicationAccess.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace Orvia::System::Device::Display
{
    namespace
    {
        double ReadDesktopDpi(::Display* display)
        {
            // 96 is kept when the server has no resource string or no Xft.dpi entry; an unparsable
            // entry gives 0, which Scale treats as no usable DPI.
            double dpi = 96.0;
            const char* resources = XResourceManagerString(display);
            if (resources == nullptr)
            {
                return dpi;
            }
            // The resource manager is initialized before a database is built from the string, and
            // value.addr is read only before the database is destroyed.
            XrmInitialize();
            const XrmDatabase database = XrmGetStringDatabase(resources);
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(database, "Xft.dpi", "String", &type, &value) == True && value.addr != nullptr)
            {
                dpi = std::strtod(value.addr, nullptr);
            }
            XrmDestroyDatabase(database);
            return dpi;
        }

        // Without RandR there are no monitors to ask; 60 Hz is the rate then.
        std::uint16_t ReadRefreshRate(::Display* display, Window root, bool hasRandR)
        {
            if (!hasRandR)
            {
                return 60;
            }
            XRRScreenConfiguration* configuration = XRRGetScreenInfo(display, root);
            if (configuration == nullptr)
            {
                return 60;
            }
            // The rate is read before the configuration is freed.
            const short rate = XRRConfigCurrentRate(configuration);
            XRRFreeScreenConfigInfo(configuration);
            return static_cast<std::uint16_t>(rate);
        }

        // A monitor that reports no physical size, or a desktop DPI that is no positive number,
        // has no meaningful scale: it is taken as 1.
        double Scale(double desktopDpi, int pixels, int millimetres)
        {
            if (millimetres <= 0 || !std::isfinite(desktopDpi) || desktopDpi <= 0.0)
            {
                return 1.0;
            }
            // Millimetres become inches at 25.4 mm each, and the DPI is rounded to a whole number:
            // 1920 px over 527 mm is 92.54, rounded to 93, so a 96 DPI desktop gives a scale of
            // 96/93, about 1.032.
            const float physicalDpi =
                std::roundf(static_cast<float>(pixels) / (static_cast<float>(millimetres) / 25.4f));
            // Written as a negation so that NaN, as well as zero, falls back to 1.
            if (!(physicalDpi > 0.0f))
            {
                return 1.0;
            }
            return desktopDpi / static_cast<double>(physicalDpi);
        }

        std::uint16_t LogicalSize(int pixels, double scale)
        {
            // Rounds up and clamps into 16 bits: 1920 px at scale 96/93 gives exactly 1860.
            const double logical = std::ceil(static_cast<double>(pixels) / scale);
            return static_cast<std::uint16_t>(
                std::clamp(logical, 0.0, static_cast<double>(std::numeric_limits<std::uint16_t>::max())));
        }

        // Where a monitor lies on the root window and its physical size.
        struct MonitorArea
        {
            int x;
            int y;
            int width;
            int height;
            int widthMillimetres;
            int heightMillimetres;
        };

        void Describe(DisplayInfo& info, const MonitorArea& area, double desktopDpi, std::uint16_t refreshRate)
        {
            info.scaleX = Scale(desktopDpi, area.width, area.widthMillimetres);
            info.scaleY = Scale(desktopDpi, area.height, area.heightMillimetres);
            info.width = static_cast<std::uint16_t>(area.width);
            info.height = static_cast<std::uint16_t>(area.height);
            info.logicalWidth = LogicalSize(area.width, info.scaleX);
            info.logicalHeight = LogicalSize(area.height, info.scaleY);
            info.x = static_cast<std::int16_t>(area.x);
            info.y = static_cast<std::int16_t>(area.y);
            info.refreshRate = refreshRate;
        }

        // A server without RandR shows one monitor: the whole screen, the primary one.
        void DescribeWholeScreen(DisplayInfo& info, ::Display* display, double desktopDpi, std::uint16_t refreshRate)
        {
            const int screen = DefaultScreen(display);
            info.monitorIndex = 0;
            Describe(info,
                     MonitorArea{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen),
                                 DisplayWidthMM(display, screen), DisplayHeightMM(display, screen)},
                     desktopDpi, refreshRate);
            info.primary = true;
        }

        bool Contains(const MonitorArea& area, const Mouse::AbsolutePosition& point)
        {
            // Edges count as inside, so a pointer on a border shared by two monitors matches the
            // one listed first.
            return point.x >= area.x && point.x <= area.x + area.width && point.y >= area.y &&
                   point.y <= area.y + area.height;
        }
    }

    void DisplayCache::IterateThroughDevicesPlatform()
    {
        ::Display** handle = Runtime::GetApplicationDisplay();
        if (handle == nullptr || *handle == nullptr)
        {
            return;
        }
        if (!Enumeration::MayEnumerate())
        {
            return;
        }
        ::Display* display = *handle;
        const Window root = RootWindow(display, DefaultScreen(display));
        // Asked through Xlib: libXrandr keeps a record for each display it is asked about, which
        // it can free with the display only where the server has RandR.
        int opcode = 0;
        int eventBase = 0;
        int errorBase = 0;
        const bool hasRandR = XQueryExtension(display, RANDR_NAME, &opcode, &eventBase, &errorBase) == True;

        const double desktopDpi = ReadDesktopDpi(display);
        const std::uint16_t refreshRate = ReadRefreshRate(display, root, hasRandR);
        Mouse::AbsolutePosition pointer{};
        Mouse::Mouse::GetCurrentPosition(pointer);
        if (!hasRandR)
        {
            // The pointer is always on the one screen.
            DisplayInfo& info = AppendDisplay();
            DescribeWholeScreen(info, display, desktopDpi, refreshRate);
            // Only a first enumeration, or one after the active display was cleared, sets it;
            // Refresh otherwise keeps the previous id.
            if (m_activeDisplay == NoDisplayID)
            {
                m_activeDisplay = info.id;
            }
            return;
        }

        int count = 0;
        // True asks for active monitors only, and the array is freed with XRRFreeMonitors when the
        // pointer leaves scope.
        const std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(
            XRRGetMonitors(display, root, True, &count), XRRFreeMonitors);
        for (int i = 0; i < count; ++i)
        {
            const XRRMonitorInfo& monitor = monitors.get()[i];
            const MonitorArea area{monitor.x,     monitor.y,      monitor.width,
                                   monitor.height, monitor.mwidth, monitor.mheight};
            DisplayInfo& info = AppendDisplay();
            // The atom name is copied into the record and the Xlib string is freed at once; an
            // unreadable atom leaves the name empty.
            if (char* name = XGetAtomName(display, monitor.name))
            {
                info.name = name;
                XFree(name);
            }
            // The index is the position in the XRandR list, not the display id, which counts from
            // 1 across all displays.
            info.monitorIndex = i;
            Describe(info, area, desktopDpi, refreshRate);
            info.primary = monitor.primary != 0;
            // The first monitor that contains the pointer wins, and only when no active display is
            // set yet.
            if (m_activeDisplay == NoDisplayID && Contains(area, pointer))
            {
                m_activeDisplay = info.id;
            }
        }
    }
}
