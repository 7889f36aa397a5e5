// The least an OpenGL overlay over the screen can do: capture the root window through shared
// memory, open an override-redirect window, upload the capture as a texture and present one
// dimmed frame of it. The whole-program benchmark compares Pallwick's launch, idle cost and
// memory against it. It redraws on Expose and runs until it is killed.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>

namespace
{
    XImage* CaptureRoot(Display* display, int width, int height, XShmSegmentInfo& segment)
    {
        const int screen = DefaultScreen(display);
        XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                        ZPixmap, nullptr, &segment, width, height);
        segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        XShmAttach(display, &segment);
        // Removed now, freed when both sides detach.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        XShmGetImage(display, RootWindow(display, screen), image, 0, 0, AllPlanes);
        return image;
    }

    void DrawDimmed(int width, int height)
    {
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
        // The capture's first row is the screen's top: flipped by the texture coordinates.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1), glVertex2f(-1, -1);
        glTexCoord2f(1, 1), glVertex2f(1, -1);
        glTexCoord2f(1, 0), glVertex2f(1, 1);
        glTexCoord2f(0, 0), glVertex2f(-1, 1);
        glEnd();
    }
}

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    XShmSegmentInfo segment{};
    XImage* capture = CaptureRoot(display, width, height, segment);

    XVisualInfo visual{};
    if (XMatchVisualInfo(display, screen, 32, TrueColor, &visual) == 0)
    {
        std::fprintf(stderr, "no 32-bit visual\n");
        return 1;
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.override_redirect = True;
    attributes.colormap = XCreateColormap(display, RootWindow(display, screen), visual.visual, AllocNone);
    attributes.event_mask = ExposureMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, visual.depth, InputOutput,
                      visual.visual, CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWColormap | CWEventMask,
                      &attributes);
    XMapWindow(display, window);
    GLXContext context = glXCreateContext(display, &visual, nullptr, True);
    glXMakeCurrent(display, window, context);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, capture->bytes_per_line / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, capture->data);

    for (;;)
    {
        DrawDimmed(width, height);
        glXSwapBuffers(display, window);
        glXWaitGL();
        XEvent event;
        do
        {
            XNextEvent(display, &event);
        } while (event.type != Expose);
    }
}
