// ChildProcess: starting a program, reading its lines as they come, and killing it with SIGKILL.
#include "ChildProcess.h"

#include <QDeadlineTimer>

#include <csignal>
#include <utility>

// Runs one child program and gathers what it prints. Each look at the output goes through
// readOutput, which moves whatever has arrived into two growing buffers, so lines can be searched
// again and the transcript stays complete. start comes first, then send and waitForLine in turn,
// and at last waitForExit before succeeded is asked. The destructor kills a program that still
// runs.
ChildProcess::ChildProcess(QString program, QStringList arguments, QProcessEnvironment environment)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
    m_process.setProcessEnvironment(environment);
}

ChildProcess::~ChildProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        kill();
        m_process.waitForFinished(30000);
    }
}

bool ChildProcess::start()
{
    m_process.start(m_program, m_arguments);
    return m_process.waitForStarted(30000);
}

void ChildProcess::readOutput()
{
    m_stdout += m_process.readAllStandardOutput();
    m_stderr += m_process.readAllStandardError();
}

QByteArrayList ChildProcess::linesStartingWith(const QByteArray &prefix)
{
    readOutput();
    QByteArrayList found;
    const QByteArrayList lines = m_stdout.split('\n');
    // The last piece is a line not yet ended.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith(prefix))
            found << lines[i];
    }
    return found;
}

QByteArray ChildProcess::waitForLine(const QByteArrayList &prefixes, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const QByteArray &prefix : prefixes) {
            const QByteArrayList lines = linesStartingWith(prefix);
            if (!lines.isEmpty())
                return lines.first();
        }
        // Checked only after the search, so a line printed just before the program ended is still
        // found.
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return {};
        // Waits at most a second per turn: with 120000 ms left it waits 1000, with 0 left it waits
        // 1.
        m_process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(1000))));
    }
}

void ChildProcess::send(const QByteArray &line)
{
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(30000);
}

void ChildProcess::kill()
{
    const qint64 pid = m_process.processId();
    // The id is 0 when nothing runs, and signalling process 0 would hit the test's own process
    // group.
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    readOutput();
    return ended;
}

bool ChildProcess::succeeded() const
{
    return m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
           && m_process.exitCode() == 0;
}

QString ChildProcess::transcript()
{
    readOutput();
    return QStringLiteral("%1 %2\n--- output\n%3--- errors\n%4")
        .arg(m_program, m_arguments.join(u' '), QString::fromUtf8(m_stdout), QString::fromUtf8(m_stderr));
}
