// Screen: confinement of the mouse cursor to one monitor, through XFixes pointer barriers on X11.
#pragma once

#include <QRect>

namespace CursorConfinement {

// Keeps the cursor inside rect (root-window pixels) until the program ends. On X11 with pointer
// barriers (XFixes 5) four barriers along the rectangle's edges do it; elsewhere nothing
// happens. A later call with another rectangle replaces the barriers, one with the same
// rectangle keeps them. Returns whether the cursor is confined.
bool confineTo(const QRect &rect);

// Confines the cursor to the first monitor of the system's list (QGuiApplication::screens()).
bool confineToFirstScreen();

} // namespace CursorConfinement
