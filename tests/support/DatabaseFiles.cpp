// DatabaseFiles: test connections, integrity checks, row digests and folder copies.
#include "DatabaseFiles.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <stdexcept>

namespace {

// Opens database files for tests and reduces their contents to text that can be compared. SqlFile
// sends its statements through run, which turns a failed prepare or execute into an exception
// carrying the statement, while IntegrityOf catches that exception and returns its text.
// DatabaseDigest goes to the SQLite library directly and closes its own handle on each way out.
// The folder functions share FilesIn, so copying covers the same files as listing.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    for (const QVariant &v : params)
        q.addBindValue(v);
    if (!ok || !q.exec())
        throw std::runtime_error((q.lastError().text() + QStringLiteral(": ") + sql).toStdString());
    return q;
}

} // namespace

SqlFile::SqlFile(const QString &file)
{
    static QAtomicInt serial;
    // Qt finds connections by name, and adding one under a name in use replaces the old one; the
    // counter keeps several SqlFile objects apart.
    m_name = QStringLiteral("sql-file-%1").arg(serial.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    // Read-write, never created: a missing file is an error, not an empty database.
    db.setDatabaseName(QStringLiteral("file://")
                       + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/"))
                       + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QString text = db.lastError().text();
        // The handle is let go before the connection is removed, since Qt expects no open use of
        // it then. The destructor does not run after a throwing constructor, so the cleanup
        // happens here.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
        throw std::runtime_error((file + QStringLiteral(": ") + text).toStdString());
    }
}

SqlFile::~SqlFile()
{
    if (m_name.isEmpty())
        return;
    {
        // The inner block ends this handle before removeDatabase; false keeps the lookup from
        // reopening the connection.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase SqlFile::db() const
{
    return QSqlDatabase::database(m_name, false);
}

void SqlFile::exec(const QString &sql, const QVariantList &params)
{
    run(db(), sql, params);
}

QVariant SqlFile::scalar(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = run(db(), sql, params);
    return q.next() ? q.value(0) : QVariant();
}

QString IntegrityOf(const QString &file)
{
    try {
        SqlFile sql(file);
        QSqlQuery q = run(sql.db(), QStringLiteral("PRAGMA integrity_check"), {});
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        return lines.join(u'\n');
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
}

QString DatabaseDigest(const QString &file)
{
    // Straight through SQLite: a digest of a few hundred thousand rows is read after every kill.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite may hand out a handle even when opening fails, so it is closed here too; closing
        // null does nothing.
        sqlite3_close(db);
        throw std::runtime_error((file + QStringLiteral(": ") + text).toStdString());
    }
    sqlite3_busy_timeout(db, 5000);
    auto fail = [&](const QString &sql) {
        // The message belongs to the connection, so it is copied before the close. The lambda
        // always throws, so callers never go on with a closed handle.
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw std::runtime_error((text + QStringLiteral(": ") + sql).toStdString());
    };
    auto prepare = [&](const QString &sql) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            fail(sql);
        return statement;
    };

    // Each table in a fixed order: by rowid, or by its key where it has no rowid (the full-text
    // index's own tables).
    QStringList tables;
    // Runs parallel to tables: entry t tells whether tables[t] lacks a rowid.
    QList<bool> withoutRowid;
    const QString list = QStringLiteral("SELECT name, coalesce(sql, '') LIKE '%WITHOUT ROWID%' FROM sqlite_master "
                                        "WHERE type='table' ORDER BY name");
    sqlite3_stmt *names = prepare(list);
    while (sqlite3_step(names) == SQLITE_ROW) {
        tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(names, 0)));
        withoutRowid << (sqlite3_column_int(names, 1) != 0);
    }
    sqlite3_finalize(names);

    QStringList lines;
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const QString &table = tables[t];
        // Ordering by rowid would be an error in a table without one; its plain scan follows the
        // primary key.
        const QString sql = QStringLiteral("SELECT * FROM \"%1\"%2")
                                .arg(table, withoutRowid[t] ? QString() : QStringLiteral(" ORDER BY rowid"));
        sqlite3_stmt *rows = prepare(sql);
        const int columns = sqlite3_column_count(rows);
        QByteArray bytes;
        qint64 count = 0;
        int step;
        while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
            ++count;
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(rows, c);
                // SQLite numbers its types 1 to 5 as integer, float, text, blob and null, so a
                // text value, type 3, gets 'T'. The tag keeps the number 1 and the text '1' apart.
                const char tag = "?IRTBN"[type];
                bytes.append(tag);
                if (type == SQLITE_FLOAT) {
                    // The raw bytes are hashed, so no rounding to decimal text can hide a
                    // difference.
                    const double v = sqlite3_column_double(rows, c);
                    bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
                } else if (type != SQLITE_NULL) {
                    const void *value = type == SQLITE_BLOB ? sqlite3_column_blob(rows, c) : sqlite3_column_text(rows, c);
                    // Asked after the value is fetched, because reading an integer as text
                    // converts it, and the size must be that of the text.
                    const int size = sqlite3_column_bytes(rows, c);
                    // The length marks where a value ends: 'ab','c' and 'a','bc' would otherwise
                    // give the same text bytes.
                    bytes.append(reinterpret_cast<const char *>(&size), sizeof size);
                    bytes.append(static_cast<const char *>(value), size);
                }
            }
        }
        // Finalized before the check below, as a live statement would make the close in fail
        // refuse.
        sqlite3_finalize(rows);
        // Anything but a regular end, such as a busy or damaged file, throws rather than digesting
        // only part of the rows.
        if (step != SQLITE_DONE)
            fail(sql);
        lines << QStringLiteral("%1: %2 rows %3").arg(table).arg(count).arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12)));
    }
    sqlite3_close(db);
    return lines.join(u'\n');
}

QStringList FilesIn(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    // The iterator promises no order, so sorting makes two listings comparable.
    files.sort();
    return files;
}

bool CopyFolder(const QString &from, const QString &to)
{
    const QDir source(from), target(to);
    if (!QDir().mkpath(to))
        return false;
    for (const QString &file : FilesIn(from)) {
        const QString into = target.filePath(file);
        // QFile::copy does not overwrite, so a file already there makes the copy fail; files
        // copied before it stay. Empty folders are not carried over, as only files are listed.
        if (!QDir().mkpath(QFileInfo(into).absolutePath()) || !QFile::copy(source.filePath(file), into))
            return false;
    }
    return true;
}

QByteArray FileContents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
