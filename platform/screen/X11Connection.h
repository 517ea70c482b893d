// Screen: the X11 connection of the running program, for the few requests Qt does not make.
#pragma once

// Xlib's own name for a connection, declared here so that this header pulls no Xlib macros in.
typedef struct _XDisplay Display;

namespace X11Connection {

// Qt's own Xlib display when the program runs on X11 (xcb); null on every other platform.
Display *display();

} // namespace X11Connection
