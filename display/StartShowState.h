// Sorquay: how the window is first shown, from the one argument the program reads ("--show=").
#pragma once

#include <QStringList>

enum class StartShowState { Normal, MinimisedNotActivated, Maximised };

// The show state named by the first "--show=" argument: "minnoactive" (how the charging window
// starts the display) or "maximized"; any other value, or none, is the normal state. Every
// other argument is ignored.
StartShowState StartShowStateFrom(const QStringList &arguments);
