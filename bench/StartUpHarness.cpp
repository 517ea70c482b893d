// brelvin-bench-startup: Brelvin's own program body, started as Brelvin is (argv[2] the system
// name), with one watcher added from outside the program: when the login window has been painted
// it prints "shown" and the peak resident memory so far (MB), lets the program run on for
// argv[3] milliseconds (work deferred after the window shows), then cancels the login, which
// ends the program as a cancelled login does; last it prints "end" and the peak of the run.
#include "BrelvinApp.h"
#include "ChargingWindows.h"
#include "StartUp.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// The high-water mark of this process's resident memory, in MB.
double peakMb()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb / 1024.0;
}

class LoginWatcher : public QObject
{
public:
    explicit LoginWatcher(int idleMs) : m_idleMs(idleMs) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_login && event->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget *window = static_cast<QWidget *>(watched)->window();
            if (window->inherits("TFrm_Login")) {
                m_login = window;
                // After this paint and the others of the same update have run.
                QTimer::singleShot(0, this, [this] { shown(); });
            }
        }
        return false;
    }

private:
    void shown()
    {
        std::printf("shown %.1f\n", peakMb());
        std::fflush(stdout);
        QTimer::singleShot(m_idleMs, this, [this] {
            if (auto *dialog = qobject_cast<QDialog *>(m_login.data()))
                dialog->reject();
        });
    }

    int m_idleMs;
    QPointer<QWidget> m_login;
};

} // namespace

int main(int argc, char **argv)
{
    static char programName[] = "Brelvin";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
    int qtArgc = 1;
    BrelvinApp app(qtArgc, qtArgv);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    LoginWatcher watcher(arguments.size() > 3 ? arguments[3].toInt() : 300);
    app.installEventFilter(&watcher);

    registerChargingWindows();

    const int code = RunBrelvin(arguments, [] { return QApplication::exec(); });
    std::printf("end %.1f\n", peakMb());
    return code;
}
