// ChildProcess: a program a test starts, talks to in lines, waits for or kills with SIGKILL.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class ChildProcess
{
public:
    ChildProcess(QString program, QStringList arguments, QProcessEnvironment environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // False when the program could not be started.
    bool start();
    // Waits until the program has printed a whole line beginning with one of prefixes on its
    // standard output and returns that line (without its end); an empty result when it ended or
    // the wait ran out first.
    QByteArray waitForLine(const QByteArrayList &prefixes, int timeoutMs = 120000);
    // Every whole line printed so far that begins with prefix.
    QByteArrayList linesStartingWith(const QByteArray &prefix);
    // Writes one line to the program's standard input.
    void send(const QByteArray &line);
    // SIGKILL: the program ends at once, wherever it was.
    void kill();
    // Waits for the end; false when the wait ran out.
    bool waitForExit(int timeoutMs = 120000);
    // True when it ended by itself with exit code 0.
    bool succeeded() const;
    // What it printed, both channels, for a failure's message.
    QString transcript();

private:
    void readOutput();

    QProcess m_process;
    QString m_program;
    QStringList m_arguments;
    QByteArray m_stdout;
    QByteArray m_stderr;
};
