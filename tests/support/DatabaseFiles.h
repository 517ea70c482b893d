// DatabaseFiles: a test's own connection to a database file, its integrity, a digest of every
// row it holds, and the folders a test copies, compares and clears.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// A connection of the test's own to a database file (never created), closed when it goes.
// Statements that fail throw std::runtime_error with the database's text.
class SqlFile
{
public:
    explicit SqlFile(const QString &file);
    ~SqlFile();
    SqlFile(const SqlFile &) = delete;
    SqlFile &operator=(const SqlFile &) = delete;

    QSqlDatabase db() const;
    void exec(const QString &sql, const QVariantList &params = {});
    // The first column of the first row (an invalid QVariant when there is none).
    QVariant scalar(const QString &sql, const QVariantList &params = {});

private:
    QString m_name;
};

// "ok" for a sound database file, else what PRAGMA integrity_check says (or why it could not run).
QString IntegrityOf(const QString &file);

// Every table of the file, one line each: its name, its row count and a hash of its rows' values
// in their stored order (so two runs of one save from the same file digest alike).
QString DatabaseDigest(const QString &file);

// The files under folder, hidden ones too, as paths relative to it, sorted.
QStringList FilesIn(const QString &folder);
// Copies every file under from to the same place under to (made as needed); false on a failure.
bool CopyFolder(const QString &from, const QString &to);
// Reads a whole file (empty when it is missing).
QByteArray FileContents(const QString &path);
