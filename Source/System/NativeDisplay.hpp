#pragma once

// The X11 display handle, declared without pulling Xlib's macros into every header.
typedef struct _XDisplay Display;
