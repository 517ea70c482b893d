// A throw-away SQLite file with a few small tables, and a connection to it, for dataset tests.
#pragma once

#include "Connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

// Builds a temporary SQLite file with tables ITEM (three rows) and UNIT (empty), and a Connection
// that is told where the file is. The constructor fills the file through a short-lived setup
// connection and removes that before conn is made. scalar() then queries conn's database directly.
class ScratchDatabase
{
public:
    explicit ScratchDatabase(const QString &name = QStringLiteral("TEST"))
    {
        path = dir.filePath(QStringLiteral("test.mdb"));
        const QString setup = QStringLiteral("setup_") + name;
        {
            // The block destroys db and q before removeDatabase() runs; Qt warns that a connection
            // is still in use while handles to it remain.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), setup);
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            // BM ignores case, so inserting 'a1' would collide with the row 'A1'. STRICT makes
            // SQLite refuse values that don't fit the column type.
            for (const char *sql : {
                     "CREATE TABLE ITEM (BM TEXT NOT NULL COLLATE NOCASE UNIQUE CHECK (length(BM) <= 10),"
                     " MC TEXT, DJ REAL, QTY INTEGER, RQ TEXT, PIC BLOB, STATE INTEGER DEFAULT 0) STRICT",
                     "CREATE TABLE UNIT (id INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT NOT NULL UNIQUE) STRICT",
                     "INSERT INTO ITEM (BM, MC, DJ, QTY, RQ, PIC) VALUES"
                     " ('A1', '阿莫西林', 12.5, 3, '2024-03-05 08:30:00', x'00ff10'),"
                     " ('b2', 'Aspirin', 0.125, NULL, '2024-03-06', NULL),"
                     " ('C3', NULL, 1.23456789, 7, NULL, NULL)",
                 })
                EXPECT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
            db.close();
        }
        QSqlDatabase::removeDatabase(setup);
        conn = std::make_unique<Connection>(name);
        conn->setPathProvider([p = path] { return p; });
    }

    // A value read straight from the file, past every dataset.
    QVariant scalar(const QString &sql)
    {
        QSqlQuery q(conn->database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        // A query that yields no row gives an invalid QVariant.
        return q.next() ? q.value(0) : QVariant();
    }

    // Declared before conn and so destroyed after it: the folder with the file outlives the
    // connection object.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Connection> conn;
};
