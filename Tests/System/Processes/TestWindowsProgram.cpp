// Opens one top-level window per title given on the command line, each 200x150 with a
// 50x50 sub-window, marks them with this process's id and the title the way toolkits do
// (_NET_WM_PID, _NET_WM_NAME), maps them and keeps running until killed.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argumentCount, char** arguments)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const long pid = getpid();

    for (int index = 1; index < argumentCount; ++index)
    {
        const char* title = arguments[index];
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100 + (index - 1) * 400, 100,
                                                  200, 150, 0, 0, 0xFFFFFF);
        XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XChangeProperty(display, window, nameAtom, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
        XStoreName(display, window, title);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        XSetWMNormalHints(display, window, &hints);
        const Window inner = XCreateSimpleWindow(display, window, 10, 10, 50, 50, 0, 0, 0x808080);
        XMapWindow(display, inner);
        XMapWindow(display, window);
    }
    XSync(display, False);
    for (;;)
    {
        XEvent event;
        XNextEvent(display, &event);
    }
}
