// Screen: the X11 connection of the running program, for the few requests Qt does not make.
#include "X11Connection.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace X11Connection {

Display *display()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>())
        if (x11->display())
            return x11->display();
    // A Qt without Xlib: a connection of our own, open until the program ends, so that the
    // resources made on it (pointer barriers) last as long.
    static Display *own = XOpenDisplay(nullptr);
    return own;
}

} // namespace X11Connection
