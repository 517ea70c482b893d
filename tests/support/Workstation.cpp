// Workstation: a child process's program on a test's database, and its lines to the test.
#include "Workstation.h"

#include "SharedVariables.h"

#include <cstdio>
#include <iostream>
#include <string>

// Sets the shared variables that stand for a signed-in operator and a chosen database folder, and
// turns recorded boxes into text. The assignments run after the data modules and the message
// recorder are built. Tell and Listen carry single lines over the process's standard streams.
Workstation::Workstation(const QString &folder, const QString &system) : m_folder(folder)
{
    SystemName = system;
    DatabasePath = folder + u'/';
    OperatorCode = QStringLiteral("admin");
    OperatorName = QStringLiteral("管理员");
    LoginYear = 2024;
    LoginMonth = 3;
    LoginDay = 5;
}

Workstation::~Workstation() = default;

QString Workstation::databaseFile() const
{
    return DatabaseFileName();
}

QString Workstation::shown() const
{
    QStringList lines;
    for (const auto &m : messages.messages())
        lines << QStringLiteral("message: ") + m.text;
    for (const QString &e : messages.errorBoxes())
        lines << QStringLiteral("error box: ") + e;
    for (const QString &q : messages.unexpected())
        lines << QStringLiteral("question: ") + q;
    return lines.join(u'\n');
}

void Tell(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered in blocks, so without the flush a test waiting for this line
    // could wait on.
    std::fflush(stdout);
}

QByteArray Listen()
{
    std::string line;
    // An empty line gives the same empty result as the end of input.
    if (!std::getline(std::cin, line))
        return {};
    return QByteArray::fromStdString(line);
}
