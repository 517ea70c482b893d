// Sorquay, the customer display: the program body, with the display link's server.
#include "DisplayLink.h"
#include "DisplayLinkServer.h"
#include "SecondScreenWindow.h"
#include "StartShowState.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char **argv)
{
    // Qt's own options are not taken from the command line: it sees the program name only.
    static char programName[] = "Sorquay";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    TForm_SecScreen Form_SecScreen;
    QObject::connect(&Form_SecScreen, &TForm_SecScreen::closed, &app, &QCoreApplication::quit);

    // The service is the program's file name up to its first dot; the topic is the caption.
    const QString service = QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0);
    DisplayLinkServer DdeServer(service, Form_SecScreen.windowTitle(), DisplayLink::item());
    QObject::connect(&DdeServer, &DisplayLinkServer::poked, &Form_SecScreen,
                     &TForm_SecScreen::DdeServerItem1PokeData);
    DdeServer.listen();

    Form_SecScreen.ShowAsStarted(StartShowStateFrom(arguments));
    return QApplication::exec();
}
