// The application object and its error box for uncaught errors.
#include "BrelvinApp.h"

#include "AppError.h"
#include "Dialogs.h"

// Turns exceptions that escape event delivery into an error box: notify hands the active one to
// ShowUncaughtError, which rethrows it to choose the text by type.
BrelvinApp::BrelvinApp(int &argc, char **argv) : QApplication(argc, argv) {}

bool BrelvinApp::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowUncaughtError(std::current_exception());
        // Reports the event as unhandled; the exception goes no further, so the event loop
        // continues.
        return false;
    }
}

void ShowUncaughtError(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        text = e.text();
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("未知错误");
    }
    Dialogs::service().errorBox(text);
}
