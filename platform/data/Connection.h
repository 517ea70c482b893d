// A named connection to the one SQLite database file: opened at its first use, kept open.
#pragma once

#include "DatabaseError.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QSqlError;
class Statement;
struct sqlite3;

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
    // What the user should check when the file cannot be used (a sentence naming the setting
    // that gives its path); asked each time such an error is told.
    void setOpenAdvice(std::function<QString()> advice) { m_openAdvice = std::move(advice); }

    // The open database; opens it first when needed. The file is opened read-write and never
    // created (an SQLite URI with mode=rw): a missing, unreadable or foreign file throws
    // DatabaseError naming the file, and a later call tries again. A statement run on it may
    // write, so the datasets reading on demand read their rest first.
    QSqlDatabase database();
    // SQLite's handle of the open database (opened first when needed), for the data layer's
    // own statements.
    sqlite3 *handle();
    // The database file of the last open (or of the open being tried).
    const QString &path() const { return m_path; }

    // A failure reported on this connection, told as DatabaseError; an error that concerns the
    // file as a whole names the file and what to check.
    DatabaseError error(const QSqlError &error) const;
    DatabaseError error(const DatabaseError &error) const;
    bool isOpen() const { return m_open; }
    void close();
    // Counts the opens of the database: a value kept from before a close tells apart the
    // database opened since.
    quint64 openCount() const { return m_openCount; }

    // Transactions on this connection alone (the other connection is not covered). A
    // transaction begins IMMEDIATE, taking the write lock at once: a second writer waits for it
    // up to the busy timeout instead of failing after it has read.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Runs body in one transaction: committed when it returns true, rolled back when it returns
    // false or throws. True only when the commit succeeded; a transaction that cannot begin
    // (the lock not had within the busy timeout) gives false.
    bool runInTransaction(const std::function<bool()> &body);

    // Runs callback once when the current transaction ends: true after its commit, false after
    // its rollback (also the rollback of a close). Datasets use it to keep cached changes
    // pending until the transaction that wrote them has committed.
    void whenTransactionEnds(const void *owner, std::function<void(bool committed)> callback);
    void forgetTransactionEnd(const void *owner);

    // A dataset reading its rows on demand keeps its statement open, and with it a read of the
    // database. A write on the connection could not see past that read (another connection may
    // have written since), and a rollback may abort it; so before a write, a transaction's
    // begin, commit or rollback, or a raw use of the database, every such dataset is told to
    // read its rest. Before a close it is told to release its read.
    class PendingRead
    {
    public:
        virtual void readRest() = 0;
        virtual void release() = 0;

    protected:
        ~PendingRead() = default;
    };
    void addPendingRead(PendingRead *read);
    void removePendingRead(PendingRead *read);
    // Has every pending read read its rest. quiet: a failing read ends without its rest and is
    // not told (a rollback or a close goes on regardless).
    void finishPendingReads(bool quiet = false);

private:
    friend class Statement;
    QSqlDatabase openDatabase();
    void tellPendingReads(void (PendingRead::*what)(), bool quiet);
    void transactionEnded(bool committed);
    void runKept(std::unique_ptr<Statement> &kept, const QString &sql);

    std::vector<Statement *> m_statements;
    std::unique_ptr<Statement> m_begin, m_commit;
    std::vector<PendingRead *> m_pendingReads;
    sqlite3 *m_handle = nullptr;
    quint64 m_openCount = 0;

    std::vector<std::pair<const void *, std::function<void(bool)>>> m_endCallbacks;
    QString m_name;
    std::function<QString()> m_pathProvider;
    std::function<QString()> m_openAdvice;
    QString m_path;
    bool m_open = false;
    bool m_inTransaction = false;
};
