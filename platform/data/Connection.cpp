// Lazy, non-creating SQLite connections through Qt's QSQLITE driver.
#include "Connection.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

Connection::Connection(QString name) : m_name(std::move(name)) {}

Connection::~Connection()
{
    close();
}

QSqlDatabase Connection::database()
{
    if (m_open)
        return QSqlDatabase::database(m_name, false);

    const QString path = m_pathProvider ? m_pathProvider() : QString();
    const QFileInfo info(path);
    // QSQLITE would create a missing file; the delivered database must already be there.
    if (path.isEmpty() || !info.exists() || !info.isFile() || !info.isReadable())
        throw DatabaseError(QStringLiteral("unable to open database file: %1").arg(path));

    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    QString errorText;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            // Reading the schema proves the file is an SQLite database.
            QSqlQuery probe(db);
            if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                probe.finish();
                m_open = true;
                return db;
            }
            errorText = probe.lastError().databaseText();
            if (errorText.isEmpty())
                errorText = probe.lastError().text();
            db.close();
        } else {
            errorText = db.lastError().databaseText();
            if (errorText.isEmpty())
                errorText = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
    throw DatabaseError(errorText);
}

void Connection::close()
{
    if (!m_open)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (m_inTransaction)
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_open = false;
    const bool wasInTransaction = m_inTransaction;
    m_inTransaction = false;
    if (wasInTransaction)
        transactionEnded(false);
}

void Connection::beginTransaction()
{
    QSqlDatabase db = database();
    if (!db.transaction())
        throw DatabaseError(db.lastError().text());
    m_inTransaction = true;
}

void Connection::commit()
{
    QSqlDatabase db = database();
    if (!db.commit())
        throw DatabaseError(db.lastError().text());
    m_inTransaction = false;
    transactionEnded(true);
}

void Connection::rollback()
{
    if (!m_open)
        return;
    QSqlDatabase db = database();
    db.rollback();
    const bool wasInTransaction = m_inTransaction;
    m_inTransaction = false;
    if (wasInTransaction)
        transactionEnded(false);
}

void Connection::whenTransactionEnds(const void *owner, std::function<void(bool)> callback)
{
    m_endCallbacks.emplace_back(owner, std::move(callback));
}

void Connection::forgetTransactionEnd(const void *owner)
{
    std::erase_if(m_endCallbacks, [owner](const auto &entry) { return entry.first == owner; });
}

void Connection::transactionEnded(bool committed)
{
    auto callbacks = std::move(m_endCallbacks);
    m_endCallbacks.clear();
    for (auto &entry : callbacks)
        entry.second(committed);
}
