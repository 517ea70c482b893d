// brelvin-crash-child SAVE FOLDER: one save of the crash test, run as the program runs it on the
// database of FOLDER: what comes before the save, "ready", then on "go" the save and "done"
// (or "failed" with what went wrong). The test kills it with SIGKILL anywhere after "go".
#include "CrashSaves.h"
#include "Workstation.h"

#include <QApplication>

#include <exception>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (argc != 3) {
        Tell("failed: usage: brelvin-crash-child SAVE FOLDER");
        return 2;
    }
    const CrashSave *save = FindCrashSave(QString::fromLocal8Bit(argv[1]));
    if (!save || !save->start) {
        Tell(QByteArray("failed: no such save ") + argv[1]);
        return 2;
    }
    Workstation workstation(QString::fromLocal8Bit(argv[2]));
    try {
        const CrashSave::Run run = save->start(workstation);
        Tell("ready");
        if (Listen() != "go")
            return 3;
        const bool saved = run();
        const QString shown = workstation.shown();
        if (saved && shown.isEmpty())
            Tell("done");
        else
            Tell("failed: " + (saved ? shown : QStringLiteral("not saved ") + shown).toUtf8().replace('\n', " | "));
    } catch (const std::exception &e) {
        Tell(QByteArray("failed: ") + e.what());
    }
    return 0;
}
