// Workstation: the program as one workstation runs it, inside a test's child process: the
// database of a folder opened through both data modules, an operator signed in on a fixed day,
// every message box recorded, and the lines the child and its test exchange.
#pragma once

#include "ChargingDataModule.h"
#include "InventoryDataModule.h"
#include "ScriptedMessages.h"

#include <QByteArray>
#include <QString>

class Workstation
{
public:
    // folder holds the system's database file (<system>.mdb); the settings folder comes from
    // $BRELVIN_WINDIR as for the program. The operator "admin" signs in on 2024-03-05.
    explicit Workstation(const QString &folder, const QString &system = QStringLiteral("test"));
    ~Workstation();
    Workstation(const Workstation &) = delete;
    Workstation &operator=(const Workstation &) = delete;

    const QString &folder() const { return m_folder; }
    QString databaseFile() const;

    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;

    // Every box shown so far (messages, error boxes, questions without an answer), one per
    // line; empty when none was.
    QString shown() const;

private:
    QString m_folder;
};

// Prints one line on standard output at once.
void Tell(const QByteArray &line);
// One line read from standard input, without its end; empty at the end of the input.
QByteArray Listen();
