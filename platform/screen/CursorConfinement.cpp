// Screen: confinement of the mouse cursor to one monitor, through XFixes pointer barriers on X11.
#include "CursorConfinement.h"

#include "X11Connection.h"

#include <QGuiApplication>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

// The barriers in force; they belong to the program's X connection and go when it closes.
struct Barriers
{
    Display *display = nullptr;
    QRect rect;
    PointerBarrier edges[4] = {};
    bool active = false;
};

Barriers &current()
{
    static Barriers barriers;
    return barriers;
}

bool hasPointerBarriers(Display *display)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XFixesQueryExtension(display, &eventBase, &errorBase)
            && XFixesQueryVersion(display, &major, &minor) && major >= 5;
}

} // namespace

namespace CursorConfinement {

bool confineTo(const QRect &rect)
{
    if (rect.isEmpty())
        return false;
    Display *display = X11Connection::display();
    if (!display || !hasPointerBarriers(display))
        return false;

    Barriers &b = current();
    if (b.active && b.display == display && b.rect == rect)
        return true;
    if (b.active) {
        for (PointerBarrier edge : b.edges)
            XFixesDestroyPointerBarrier(b.display, edge);
        b.active = false;
    }

    // Each barrier lets the cursor pass only towards the inside of the rectangle.
    const Window root = DefaultRootWindow(display);
    const int left = rect.x(), top = rect.y();
    const int right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
    b.edges[0] = XFixesCreatePointerBarrier(display, root, left, top, left, bottom,
                                            BarrierPositiveX, 0, nullptr);
    b.edges[1] = XFixesCreatePointerBarrier(display, root, right, top, right, bottom,
                                            BarrierNegativeX, 0, nullptr);
    b.edges[2] = XFixesCreatePointerBarrier(display, root, left, top, right, top,
                                            BarrierPositiveY, 0, nullptr);
    b.edges[3] = XFixesCreatePointerBarrier(display, root, left, bottom, right, bottom,
                                            BarrierNegativeY, 0, nullptr);
    XFlush(display);
    b.display = display;
    b.rect = rect;
    b.active = true;
    return true;
}

bool confineToFirstScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return false;
    // Qt keeps a monitor's position in device pixels and scales its size.
    const QScreen *first = screens.first();
    const QRect logical = first->geometry();
    return confineTo(QRect(logical.topLeft(), logical.size() * first->devicePixelRatio()));
}

} // namespace CursorConfinement
