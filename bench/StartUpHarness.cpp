// brelvin-bench-startup: Brelvin's own program body, started as Brelvin is (argv[2] the system
// name), with one watcher added from outside the program: when the login window has been painted
// it prints "shown", the peak resident memory so far (MB) and the moment (the monotonic clock in
// nanoseconds, which the starting process shares), lets the program run on for
// argv[3] milliseconds (work deferred after the window shows), then cancels the login, which
// ends the program as a cancelled login does; last it prints "end" and the peak of the run.
#include "ProcessMemory.h"
#include "ProgramBody.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

class LoginWatcher : public QObject
{
public:
    explicit LoginWatcher(int idleMs) : m_idleMs(idleMs) {}

protected:
    // The login window has been painted when, after its first paint, the first event of any
    // other kind is delivered: its widgets paint one after another within one update, and
    // whatever the program does next (a timer, a posted call) comes after.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_shownAt == 0) {
            if (event->type() == QEvent::Paint) {
                if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window()->inherits("TFrm_Login"))
                    m_login = static_cast<QWidget *>(watched)->window();
            } else if (m_login) {
                m_shownAt = std::chrono::steady_clock::now().time_since_epoch().count();
                m_peakAtShown = bench::peakRssMb();
                QTimer::singleShot(0, this, [this] { shown(); });
            }
        }
        return false;
    }

private:
    void shown()
    {
        std::printf("shown %.1f %lld\n", m_peakAtShown, static_cast<long long>(m_shownAt));
        std::fflush(stdout);
        QTimer::singleShot(m_idleMs, this, [this] {
            if (auto *dialog = qobject_cast<QDialog *>(m_login.data()))
                dialog->reject();
        });
    }

    int m_idleMs;
    QPointer<QWidget> m_login;
    std::chrono::steady_clock::rep m_shownAt = 0; // the steady clock is the system's monotonic clock
    double m_peakAtShown = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // The watcher is installed before the start-up begins and lives as long as the application.
    const int code = RunBrelvinProgram(argc, argv, [](BrelvinApp &app, const QStringList &arguments) {
        auto *watcher = new LoginWatcher(arguments.size() > 3 ? arguments[3].toInt() : 300);
        watcher->setParent(&app);
        app.installEventFilter(watcher);
    });
    std::printf("end %.1f\n", bench::peakRssMb());
    return code;
}
