// Screen: keeping a window off the task bar (X11 window-manager hint; nothing elsewhere).
#pragma once

class QWidget;

namespace TaskbarEntry {

// Asks the window manager not to list window on the task bar. Call it when the window is about
// to be shown (its showEvent) and again after it was hidden, as a hidden window loses the hint.
void hide(QWidget *window);

} // namespace TaskbarEntry
