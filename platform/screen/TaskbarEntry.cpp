// Screen: keeping a window off the task bar through the window manager's _NET_WM_STATE hint.
#include "TaskbarEntry.h"

#include "X11Connection.h"

#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace TaskbarEntry {

void hide(QWidget *window)
{
    Display *display = X11Connection::display();
    if (!display || !window)
        return;
    const Window id = Window(window->winId());
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);

    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes))
        return;
    if (attributes.map_state == IsUnmapped) {
        // Before mapping the hint is the window's own property; Qt adds its states to it.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        bool present = false;
        if (XGetWindowProperty(display, id, state, 0, 1024, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success && data) {
            const Atom *atoms = reinterpret_cast<const Atom *>(data);
            for (unsigned long i = 0; i < count && !present; ++i)
                present = atoms[i] == skipTaskbar;
            XFree(data);
        }
        if (!present)
            XChangeProperty(display, id, state, XA_ATOM, 32, PropModeAppend,
                            reinterpret_cast<const unsigned char *>(&skipTaskbar), 1);
    } else {
        // A mapped window asks the window manager.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1; // add
        event.xclient.data.l[1] = long(skipTaskbar);
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent(display, attributes.root, False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XFlush(display);
}

} // namespace TaskbarEntry
