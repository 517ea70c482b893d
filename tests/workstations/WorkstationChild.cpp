// brelvin-workstation JOB FOLDER ROUNDS DESK: one workstation of the two-workstation test on the
// database of FOLDER: "ready", then on "go" ROUNDS rounds of the job, each piece of work told in
// a line, and "done" (after "failed ..." when something went wrong or a box was shown).
#include "WorkstationJobs.h"
#include "Workstation.h"

#include <QApplication>

#include <exception>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (argc != 5) {
        Tell("failed usage: brelvin-workstation JOB FOLDER ROUNDS DESK");
        return 2;
    }
    const WorkstationJob *job = FindWorkstationJob(QString::fromLocal8Bit(argv[1]));
    if (!job) {
        Tell(QByteArray("failed no such job: ") + argv[1]);
        return 2;
    }
    Workstation workstation(QString::fromLocal8Bit(argv[2]));
    Tell("ready");
    if (Listen() != "go")
        return 3;
    try {
        job->run(workstation, QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
    } catch (const std::exception &e) {
        Tell(QByteArray("failed ") + e.what());
    }
    if (const QString shown = workstation.shown(); !shown.isEmpty())
        Tell("failed boxes shown: " + shown.toUtf8().replace('\n', " | "));
    Tell("done");
    return 0;
}
