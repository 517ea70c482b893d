// Un_data: the data housekeeping behind the parameter window, without its window: the purge of
// old business records, the system initialisation, and the backup and restore of the database
// file.
#pragma once

#include <QDate>
#include <QString>
#include <initializer_list>
#include <optional>

class Connection;
class Query;

// The day before which a purge deletes, as its messages show it: "2024-3-5" (a four-digit year,
// month and day without leading zeros).
QString PurgeDayText(const QDate &day);
// The same day as the statements compare it: "2024-03-05 00:00:00".
QString PurgeDayLimit(const QDate &day);

// The counters a purge sets besides deleting: each new value as the user typed it (a text that
// is no whole number, an empty one too, fails the purge), or nothing.
struct PurgeCounters
{
    std::optional<QString> outpatient;   // "MZH"
    std::optional<QString> prescription; // "CFID"
};

// Deletes the count lines, the receipt and issue vouchers and the charges (with their lines and
// amounts, found by charge number) dated before day, then sets the counters asked for, all in
// one transaction on query's connection. True when it committed; on any failure nothing has
// changed. Stock, dictionaries, templates and voucher counters are kept.
bool PurgeBusinessRecords(Query &query, const QDate &day, const PurgeCounters &counters = {});

// Empties the stock, the charges and the vouchers in one transaction on query's connection.
// True when it committed; on any failure nothing has changed.
bool EmptyBusinessTables(Query &query);

// The folder "backup" beside the database file (no trailing separator).
QString DefaultBackupFolder(const QString &databaseFile);

// Writes a consistent copy of databaseFile (readable while other connections write) as the file
// of the same name in folder, replacing a file of that name only once the copy is whole. The
// default backup folder is created when missing; another missing folder, a target that is the
// database itself, or any failure gives false and leaves the target as it was.
bool BackupDatabase(const QString &databaseFile, const QString &folder);

// Replaces databaseFile by the file of the same name in folder: the source must be a sound
// database of this system (integrity check, a ZD_CONFIG table) other than the database itself;
// connections (the program's own, all on databaseFile) are closed; when the database's log
// files are still there another process has it open and nothing is replaced; the source is
// copied through SQLite beside the database and moved over it in one step; the connections are
// opened again. False on any failure, with the database as it was (or, when only the reopening
// failed, already replaced).
bool RestoreDatabase(const QString &databaseFile, const QString &folder,
                     std::initializer_list<Connection *> connections);
