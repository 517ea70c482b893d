// A named connection to the one SQLite database file: opened at its first use, kept open.
#pragma once

#include "AppError.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

// A database failure, carrying the database's own error text.
class DatabaseError : public AppError
{
public:
    using AppError::AppError;
};

class Connection
{
public:
    // name is the connection's own name (also its Qt connection name, so it must be unique).
    explicit Connection(QString name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return m_name; }

    // Supplies the database file's path each time the connection opens.
    void setPathProvider(std::function<QString()> provider) { m_pathProvider = std::move(provider); }

    // The open database; opens it first when needed. The file is opened read-write and never
    // created: a missing, unreadable or foreign file throws DatabaseError with the database's
    // text, and a later call tries again.
    QSqlDatabase database();
    bool isOpen() const { return m_open; }
    void close();

    // Transactions on this connection alone (the other connection is not covered).
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Runs callback once when the current transaction ends: true after its commit, false after
    // its rollback (also the rollback of a close). Datasets use it to keep cached changes
    // pending until the transaction that wrote them has committed.
    void whenTransactionEnds(const void *owner, std::function<void(bool committed)> callback);
    void forgetTransactionEnd(const void *owner);

private:
    void transactionEnded(bool committed);

    std::vector<std::pair<const void *, std::function<void(bool)>>> m_endCallbacks;
    QString m_name;
    std::function<QString()> m_pathProvider;
    bool m_open = false;
    bool m_inTransaction = false;
};
