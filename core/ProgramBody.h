// Brelvin's program body, shared by the program and by the start-up benchmark's copy of it,
// which adds a watcher before the program runs.
#pragma once

#include "BrelvinApp.h"
#include "ChargingWindows.h"
#include "CoreWindows.h"
#include "InventoryWindows.h"
#include "StartUp.h"

#include <QStringList>
#include <functional>

// Runs Brelvin with argv: beforeStart (when given) sees the application and the arguments once
// the windows are registered and before the start-up begins.
inline int RunBrelvinProgram(int argc, char **argv,
                             const std::function<void(BrelvinApp &, const QStringList &)> &beforeStart = {})
{
    // Qt's own options are not taken from the command line: it sees the program name only.
    static char programName[] = "Brelvin";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
    int qtArgc = 1;
    BrelvinApp app(qtArgc, qtArgv);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // Each subsystem registers its windows with the main window and the start-up.
    registerCoreWindows();
    registerChargingWindows();
    registerInventoryWindows();

    if (beforeStart)
        beforeStart(app, arguments);
    return RunBrelvin(arguments, [] { return QApplication::exec(); });
}
