// DatabaseMaker: makes a new database file with every table, the delivered rows and optionally a
// demo clinic, and records it in the settings (win.ini, install.ini).
#pragma once

#include <QString>
#include <QStringList>

struct MakeOptions
{
    QString folder;                                 // where the file goes; made when missing
    QString systemName;                             // names the file and the win.ini section
    QString operatorCode = QStringLiteral("admin"); // the initial operator's code
    QString password;                               // empty = a random one is generated
    bool demo = false;                              // add the demo clinic's data
};

struct MakeResult
{
    QString databaseFile;   // absolute path of the new file
    QString password;       // the initial operator's password (as given or generated)
    bool passwordGenerated = false;
    bool finishedInterruptedRun = false; // the file was there: a killed run's settings were finished
};

// Creates folder/systemName.mdb (mode 0600), never overwriting an existing file, then writes the
// system's section of install.ini (mode 0600: the initial operator and password) and DBPath in
// the system's section of win.ini, both in the settings folder (GetWindowsDir()); other
// sections stay as they were. All or nothing: the file is built under a work name and moved
// into place, the settings are written last, and a failure leaves no file and the settings
// untouched. A run killed between moving the file and writing the settings is finished by the
// next run (for any system); when that was this system's, nothing else is done. Throws AppError
// with a message for the user on any failure.
MakeResult makeDatabase(const MakeOptions &options);

// The SQL the database is made of, compiled into the library: "schema", "seed" or "demo".
QString bundledSql(const QString &name);

