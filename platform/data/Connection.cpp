// Lazy, non-creating SQLite connections through Qt's QSQLITE driver.
#include "Connection.h"

#include "Statement.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <sqlite3.h>

namespace {

// "file:///..." with every byte outside the unreserved set percent-encoded, so no character of
// the path can be read as part of the URI (a '?', '#' or '%' in a folder name stays a name).
QString readWriteUri(const QString &path)
{
    // A relative path is resolved against the process's working directory here, since the URI
    // needs an absolute one.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"))
           + QStringLiteral("?mode=rw");
}

} // namespace

Connection::Connection(QString name) : m_name(std::move(name)) {}

// Closes first, while the statements can still be finalized, and only then detaches them. The kept
// begin and commit statements are members, destroyed after this body has run.
Connection::~Connection()
{
    close();
    for (Statement *s : m_statements)
        s->detach();
}

DatabaseError Connection::error(const QSqlError &sqlError) const
{
    return error(DatabaseError::fromSqlError(sqlError));
}

DatabaseError Connection::error(const DatabaseError &e) const
{
    if (!e.concernsFile())
        return e;
    return e.withFile(m_path, m_openAdvice ? m_openAdvice() : QString());
}

QSqlDatabase Connection::database()
{
    finishPendingReads();
    return openDatabase();
}

sqlite3 *Connection::handle()
{
    // The cached handle counts only while the connection is open; close() clears it, because a
    // later open gets another one.
    if (m_open && m_handle)
        return m_handle;
    QSqlDatabase db = openDatabase();
    const QVariant h = db.driver()->handle();
    // The variant stores the pointer itself, so constData() points to a sqlite3*. The type name is
    // checked before that cast, as another driver may hold something else.
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(h.constData());
    if (!m_handle)
        throw DatabaseError(QStringLiteral("The database driver gives no SQLite handle"));
    return m_handle;
}

QSqlDatabase Connection::openDatabase()
{
    // The false keeps Qt from opening the connection by itself when it is only looked up.
    if (m_open)
        return QSqlDatabase::database(m_name, false);

    m_path = m_pathProvider ? m_pathProvider() : QString();
    if (m_path.isEmpty()) {
        throw error(DatabaseError::ofKind(DatabaseErrorKind::FileMissing,
                                          QStringLiteral("no database file")));
    }

    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    // The error is carried out of the block below, since db and probe must be gone before
    // removeDatabase() may drop the connection's name.
    QSqlError failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        // mode=rw: SQLite itself refuses a missing file, with no window between a check and the
        // open in which an empty file could be made.
        db.setDatabaseName(readWriteUri(m_path));
        // Without QSQLITE_OPEN_URI the whole URI would be taken for a plain file name. The timeout
        // is in milliseconds, so a locked database is waited for up to five seconds.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            // Reading the schema proves the file is an SQLite database.
            QSqlQuery probe(db);
            if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                // Ends the probe's read, so that no lock from it outlives the opening.
                probe.finish();
                m_open = true;
                ++m_openCount;
                return db;
            }
            failure = probe.lastError();
            db.close();
        } else {
            failure = db.lastError();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
    throw error(failure);
}

void Connection::close()
{
    if (!m_open)
        return;
    // Quiet, so a read that fails to release cannot stop the close; the statements are finalized
    // after it.
    tellPendingReads(&PendingRead::release, true);
    // SQLite refuses to close a database with statements still prepared on it.
    for (Statement *s : m_statements)
        s->finalize();
    m_handle = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (m_inTransaction)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_open = false;
    // The flags are reset before the callbacks run, so a callback finds the connection closed and
    // outside a transaction.
    const bool wasInTransaction = m_inTransaction;
    m_inTransaction = false;
    if (wasInTransaction)
        transactionEnded(false);
}

// Shared by begin and commit. A pending read that fails throws from here before the SQL has run.
void Connection::runKept(std::unique_ptr<Statement> &kept, const QString &sql)
{
    finishPendingReads();
    // Kept prepared: a posting begins and commits a transaction for every charge.
    if (!kept)
        kept = std::make_unique<Statement>(*this);
    kept->prepare(sql);
    kept->exec({});
}

void Connection::beginTransaction()
{
    runKept(m_begin, QStringLiteral("BEGIN IMMEDIATE"));
    m_inTransaction = true;
}

// If the COMMIT throws, the flag stays set, so a following rollback() still tells the callbacks
// false.
void Connection::commit()
{
    runKept(m_commit, QStringLiteral("COMMIT"));
    m_inTransaction = false;
    transactionEnded(true);
}

void Connection::rollback()
{
    if (!m_open)
        return;
    // Quiet, and followed by openDatabase() instead of database(), which would finish the reads
    // again and let a failure through.
    finishPendingReads(true);
    QSqlDatabase db = openDatabase();
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    const bool wasInTransaction = m_inTransaction;
    m_inTransaction = false;
    if (wasInTransaction)
        transactionEnded(false);
}

// A commit that throws lands in the same handler as a failing body, so both end in the rollback
// below. The caller learns only false, not the error.
bool Connection::runInTransaction(const std::function<bool()> &body)
{
    try {
        beginTransaction();
    } catch (const std::exception &) {
        return false;
    }
    try {
        if (body()) {
            commit();
            return true;
        }
    } catch (const std::exception &) {
    }
    rollback();
    return false;
}

// The owner serves just as a key for forgetTransactionEnd(), which drops every callback registered
// under it.
void Connection::whenTransactionEnds(const void *owner, std::function<void(bool)> callback)
{
    m_endCallbacks.emplace_back(owner, std::move(callback));
}

void Connection::forgetTransactionEnd(const void *owner)
{
    std::erase_if(m_endCallbacks, [owner](const auto &entry) { return entry.first == owner; });
}

void Connection::addPendingRead(PendingRead *read)
{
    if (std::find(m_pendingReads.begin(), m_pendingReads.end(), read) == m_pendingReads.end())
        m_pendingReads.push_back(read);
}

void Connection::removePendingRead(PendingRead *read)
{
    std::erase(m_pendingReads, read);
}

void Connection::finishPendingReads(bool quiet)
{
    tellPendingReads(&PendingRead::readRest, quiet);
}

// Each reader leaves the list whether its call succeeds or throws, so a failing one is not asked
// again and the loop can end.
void Connection::tellPendingReads(void (PendingRead::*what)(), bool quiet)
{
    while (!m_pendingReads.empty()) {
        PendingRead *read = m_pendingReads.back();
        try {
            (read->*what)();
        } catch (...) {
            removePendingRead(read);
            if (!quiet)
                throw;
        }
        removePendingRead(read); // a read that ended registers no more
    }
}

void Connection::transactionEnded(bool committed)
{
    // The list is emptied before the calls, so a callback may register for the next transaction
    // without disturbing this round.
    auto callbacks = std::move(m_endCallbacks);
    m_endCallbacks.clear();
    for (auto &entry : callbacks)
        entry.second(committed);
}
