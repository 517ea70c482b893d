// Statement: a prepared SQLite statement of the data layer's own on a connection's database,
// kept prepared while its text is unchanged, so running it again only binds.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;
class Connection;

class Statement
{
public:
    explicit Statement(Connection &connection);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Prepares sql, unless that text is prepared already on the connection's open database.
    // One statement per text; a failure throws DatabaseError (DataError for a text without any).
    void prepare(const QString &sql);
    bool isPrepared() const { return m_stmt != nullptr; }
    const QString &sql() const { return m_sql; }
    sqlite3_stmt *handle() const { return m_stmt; }
    int columnCount() const;
    // The result column's name (Qt's driver drops its double quotes) and declared type.
    QString columnName(int column) const;
    QString declaredType(int column) const;

    // Ends any read, then binds the values to the parameters in order (as Qt's driver binds
    // them); a count that does not match throws DatabaseError.
    void bind(const QVariantList &values);
    // The next row: true with a row, false at the end, when the statement is reset. A failure
    // resets it and throws DatabaseError.
    bool step();
    // Binds, runs to the end and returns the number of rows the statement changed.
    int exec(const QVariantList &values);
    // Ends a read: the statement holds no lock until it is stepped again.
    void reset();
    // Stepped, with rows left to read.
    bool isReading() const { return m_reading; }
    // The last failure was an abort of the read by a rollback on the connection.
    bool wasAborted() const { return m_aborted; }

    // The column's value of the current row as Qt's driver gives it: qlonglong, double,
    // QString, QByteArray, or null.
    QVariant value(int column) const;

    // Forgets the prepared statement (the connection closes, or the text is not needed again).
    void finalize();

private:
    friend class Connection;
    void detach();
    [[noreturn]] void fail(int code);

    Connection *m_connection;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    bool m_reading = false;
    bool m_aborted = false;
};
