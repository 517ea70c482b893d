// Un_data: what the housekeeping tests share: a connection of the test's own to a database
// file, its integrity, and the test database's connection closed around a restore.
#pragma once

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

// A connection of the test's own to a database file, closed when it goes.
class Sql
{
public:
    explicit Sql(const QString &file)
    {
        static QAtomicInt serial;
        m_name = QStringLiteral("housekeeping-test-%1").arg(serial.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        m_ok = db.open();
    }
    ~Sql()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    Sql(const Sql &) = delete;
    Sql &operator=(const Sql &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    void exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(db());
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
        for (const QVariant &v : params)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
    }
    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            return QStringLiteral("error: ") + q.lastError().text();
        for (const QVariant &v : params)
            q.addBindValue(v);
        if (!q.exec())
            return QStringLiteral("error: ") + q.lastError().text();
        return q.next() ? q.value(0) : QVariant();
    }
    bool ok() const { return m_ok; }

private:
    QString m_name;
    bool m_ok = false;
};

// The business tables the purge and the initialisation empty.
inline const QStringList BusinessTables = {"PDSTORE", "INDSTORE", "INMSTORE", "OUTDSTORE", "OUTMSTORE",
                                           "MZ_CF", "MZ_FY", "MZ_SF", "STOREQTY"};

// What a table holds, in one line: its rows and their contents.
inline QString TableState(Sql &sql, const QString &table)
{
    return sql.scalar(QStringLiteral("SELECT count(*) || '/' || ifnull(sum(rowid), 0) FROM %1").arg(table)).toString();
}

// The business tables, the parameters and counters, and the tables a purge keeps.
inline QString DatabaseState(Sql &sql)
{
    QStringList parts;
    for (const QString &t : BusinessTables)
        parts << t + u'=' + TableState(sql, t);
    parts << sql.scalar(QStringLiteral(
                            "SELECT group_concat(BZ || '=' || ifnull(ID, 'null'), ',') FROM "
                            "(SELECT * FROM ZD_CONFIG ORDER BY BZ)")).toString();
    for (const char *t : {"ZD_YP", "ZD_RY", "ZDBB", "ACCOPTION"})
        parts << QLatin1String(t) + u'=' + TableState(sql, QLatin1String(t));
    return parts.join(u' ');
}

// "ok" for a sound database file.
inline QString IntegrityOf(const QString &file)
{
    Sql sql(file);
    return sql.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}

// The test database's own connection keeps the file open as another program would; a restore
// needs it closed, and it reads the new file once it opens again.
class TestConnectionClosed
{
public:
    TestConnectionClosed()
    {
        for (const QString &name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(QStringLiteral("test-database-"))) {
                QSqlDatabase::database(name, false).close();
                m_names << name;
            }
        }
    }
    ~TestConnectionClosed()
    {
        for (const QString &name : m_names)
            QSqlDatabase::database(name, false).open();
    }

private:
    QStringList m_names;
};

