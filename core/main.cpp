// Brelvin, the front-desk and pharmacy program: the program body.
#include "BrelvinApp.h"
#include "ChargingWindows.h"
#include "CoreWindows.h"
#include "InventoryWindows.h"
#include "StartUp.h"

#include <QStringList>

int main(int argc, char **argv)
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

    return RunBrelvin(arguments, [] { return QApplication::exec(); });
}
