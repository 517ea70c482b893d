// The data layer's own prepared statements, straight on SQLite's API under Qt's driver.
#include "Statement.h"

#include "Connection.h"
#include "DataSet.h"

#include <QDate>
#include <QTime>
#include <sqlite3.h>

// Wraps one SQLite prepared statement belonging to a connection. prepare() compiles the text,
// bind() rewinds and sets the parameters, and step() moves through the rows that value() reads;
// exec() chains bind() and step() for writes. SQLite failures while preparing, binding or stepping
// go through fail(), which resets the statement and throws. The object is listed in its
// connection's m_statements from construction until destruction, or until detach() breaks the
// link.
Statement::Statement(Connection &connection) : m_connection(&connection)
{
    connection.m_statements.push_back(this);
}

Statement::~Statement()
{
    finalize();
    if (m_connection)
        std::erase(m_connection->m_statements, this);
}

void Statement::detach()
{
    // Finalized while the link still stands; the null m_connection afterwards makes the destructor
    // skip the erase and prepare() throw.
    finalize();
    m_connection = nullptr;
}

void Statement::finalize()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_db = nullptr;
    m_reading = false;
    // With the text cleared, the next prepare() compiles again, even for the same SQL.
    m_sql.clear();
}

void Statement::fail(int code)
{
    // Copied before the reset below, because SQLite may overwrite its message buffer on a later
    // call.
    const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
    const int extended = m_db ? sqlite3_extended_errcode(m_db) : code;
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_reading = false;
    // The low byte of an extended code is the primary one: SQLITE_ABORT_ROLLBACK is 516, and 516 &
    // 0xff is 4, SQLITE_ABORT.
    m_aborted = (extended & 0xff) == SQLITE_ABORT;
    const DatabaseError error(extended ? extended : code, text);
    throw m_connection ? m_connection->error(error) : error;
}

void Statement::prepare(const QString &sql)
{
    if (!m_connection)
        throw DataError(QStringLiteral("The statement's connection is gone"));
    sqlite3 *db = m_connection->handle();
    // The handle is compared as well as the text, since a statement runs only on the database
    // handle it was compiled for.
    if (m_stmt && db == m_db && sql == m_sql)
        return;
    finalize();
    // Set before compiling, because fail() reads the error message and code from m_db.
    m_db = db;
    const void *tail = nullptr;
    // The length is in bytes and includes the terminating zero: 8 characters give (8 + 1) * 2 =
    // 18.
    const int rc = sqlite3_prepare16_v3(db, sql.utf16(), int((sql.size() + 1) * sizeof(char16_t)),
                                        SQLITE_PREPARE_PERSISTENT, &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        m_stmt = nullptr;
        fail(rc);
    }
    // As Qt's driver: one statement per text.
    if (tail && !QString(reinterpret_cast<const QChar *>(tail)).trimmed().isEmpty()) {
        // "SELECT 1; " passes, as its tail is blank; "SELECT 1; SELECT 2" ends here, with the
        // first statement released before the throw.
        finalize();
        throw m_connection->error(
            DatabaseError(SQLITE_MISUSE, QStringLiteral("Unable to execute multiple statements at a time")));
    }
    // SQLite reports success but gives no statement for text that is empty or only a comment.
    if (!m_stmt) {
        m_db = nullptr;
        throw DataError(QStringLiteral("No statement to run: %1").arg(sql));
    }
    // Recorded only after every check, so a text that failed is never taken for a prepared one.
    m_sql = sql;
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column)).remove(u'"');
}

QString Statement::declaredType(int column) const
{
    // SQLite gives null for an expression column, which becomes an empty string here.
    return QString::fromUtf8(sqlite3_column_decltype(m_stmt, column));
}

void Statement::reset()
{
    if (m_stmt && m_reading)
        sqlite3_reset(m_stmt);
    m_reading = false;
}

void Statement::bind(const QVariantList &values)
{
    // SQLite refuses to bind to a statement in mid-run, so the reset comes first.
    sqlite3_reset(m_stmt);
    m_reading = false;
    // A reset keeps old bindings, so without this check a short list would run with values left
    // from the previous run.
    if (sqlite3_bind_parameter_count(m_stmt) != values.size())
        throw m_connection->error(DatabaseError(-1, QStringLiteral("Parameter count mismatch")));
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant &v = values[i];
        // SQLite numbers parameters from 1, the list from 0.
        const int at = i + 1;
        int rc = SQLITE_OK;
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the date branches pass
        // temporaries that are gone before step().
        auto text = [&](const QString &s) {
            return sqlite3_bind_text16(m_stmt, at, s.utf16(), int(s.size() * sizeof(char16_t)),
                                       SQLITE_TRANSIENT);
        };
        // Tested before the type, so a null variant that still carries a type is bound as NULL.
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, at);
        } else if (v.metaType() == QMetaType::fromType<Money>()) {
            rc = sqlite3_bind_double(m_stmt, at, v.value<Money>().toDouble());
        } else {
            // Dates as ISO text, never Qt's own form; the rest as Qt's driver binds it.
            switch (v.metaType().id()) {
            case QMetaType::QDateTime: rc = text(dateTimeToSqlText(v.toDateTime())); break;
            case QMetaType::QDate: rc = text(v.toDate().toString(QStringLiteral("yyyy-MM-dd"))); break;
            case QMetaType::QTime: rc = text(v.toTime().toString(QStringLiteral("HH:mm:ss"))); break;
            case QMetaType::Bool: rc = sqlite3_bind_int(m_stmt, at, v.toBool() ? 1 : 0); break;
            case QMetaType::Int: rc = sqlite3_bind_int(m_stmt, at, v.toInt()); break;
            // UInt takes the 64-bit call because a value such as 4000000000 does not fit a signed
            // 32-bit int.
            case QMetaType::UInt:
            case QMetaType::LongLong: rc = sqlite3_bind_int64(m_stmt, at, v.toLongLong()); break;
            case QMetaType::Double: rc = sqlite3_bind_double(m_stmt, at, v.toDouble()); break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, at, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QString: rc = text(*static_cast<const QString *>(v.constData())); break;
            default: rc = text(v.toString()); break;
            }
        }
        if (rc != SQLITE_OK)
            fail(rc);
    }
}

bool Statement::step()
{
    m_aborted = false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_reading = true;
        return true;
    }
    if (rc == SQLITE_DONE) {
        // Reset at once rather than at the next bind(), so a finished read holds no lock.
        sqlite3_reset(m_stmt);
        m_reading = false;
        return false;
    }
    fail(rc);
}

int Statement::exec(const QVariantList &values)
{
    bind(values);
    // Any rows are discarded; the loop runs on because the statement is complete only at
    // SQLITE_DONE.
    while (step()) {
    }
    return int(sqlite3_changes(m_db));
}

QVariant Statement::value(int column) const
{
    // The type is that of this row's value, not of the column's declaration, so one column can
    // yield different types from row to row.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_BLOB: {
        const char *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, column));
    }
    case SQLITE_NULL:
        return QVariant();
    default: {
        // The text pointer is fetched before the byte count, since fetching may convert the value;
        // the explicit length keeps embedded zeros.
        const char *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }
    }
}
