// Connections: the file is opened read-write and never created, and a writer waits for another
// writer's lock instead of failing.
#include "OtherWriter.h"
#include "Query.h"
#include "ScratchDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A small database file made outside the connection under test.
void makeDatabaseFile(const QString &path)
{
    const QString name = QStringLiteral("make-file");
    {
        // The inner block destroys the query and the database handle before removeDatabase(),
        // which Qt requires to be called with neither in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE T (N INTEGER)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T VALUES (7)")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QStringList filesIn(const QString &folder)
{
    // Hidden and system files are listed too, so any stray file left beside the database shows up
    // in the comparisons.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Each name goes through two stages on one connection: with the file missing, the open must fail
// and leave the folder empty; with the file made, the same connection must read and write it.
TEST(Connection, OpensAnExistingFileAndNeverCreatesOne)
{
    QTemporaryDir dir;
    // Characters that mean something in a URI stay part of the name.
    const QString folder = dir.filePath(QStringLiteral("诊所 ?a=1#b%41"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct
    {
        // Read as a URI, "?mode=rwc" would ask SQLite to create the file, and "%3F" would decode
        // to "?"; either would break the checks on the folder's contents.
        const char *name;
    } cases[] = {{"test.mdb"}, {"new.mdb?mode=rwc"}, {"x%3Fmode=rwc.mdb"}};
    for (const auto &c : cases) {
        const QString path = folder + u'/' + QString::fromUtf8(c.name);
        Connection conn(QStringLiteral("OPEN"));
        // The lambda holds path by reference; path is declared before conn and so outlives it.
        conn.setPathProvider([&] { return path; });
        conn.setOpenAdvice([] { return QStringLiteral("请检查DBPath。"); });
        try {
            conn.database();
            ADD_FAILURE() << c.name << ": a missing file opened";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.kind(), DatabaseErrorKind::FileMissing) << c.name;
            // The whole text is compared: the message with the path, then the advice set above,
            // then SQLite's own words in parentheses.
            EXPECT_EQ(e.text(), QStringLiteral("找不到数据库文件“%1”。\n请检查DBPath。\n(unable to open "
                                               "database file)").arg(path))
                << e.text().toStdString();
        }
        EXPECT_FALSE(conn.isOpen());
        EXPECT_EQ(filesIn(folder), QStringList()) << c.name << ": nothing is created";

        // Once the file is there, the next use of the same connection opens it.
        makeDatabaseFile(path);
        QSqlQuery q(conn.database());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT N FROM T")) && q.next()) << c.name;
        EXPECT_EQ(q.value(0).toInt(), 7);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO T VALUES (8)"))) << c.name << ": opened read-write";
        // q outlives the close() below, so its statement is ended first.
        q.finish();
        conn.close();
        // Exactly the one file, under its literal name: no journal left behind and no second file
        // under a decoded name.
        EXPECT_EQ(filesIn(folder), QStringList{QString::fromUtf8(c.name)});
        // The folder is shared by all cases, and the next one expects it to start empty.
        QFile::remove(path);
    }
}

// Each way of writing runs on a fresh scratch database while another writer has the lock; both
// writers' changes must be there at the end.
TEST(Connection, AWriterWaitsForAnotherWritersLockAndSucceeds)
{
    struct Case
    {
        const char *what;
        std::function<void(ScratchDatabase &, Query &)> write;
    };
    const Case cases[] = {
        // A price adjustment: read the prices, then write them, in one transaction.
        {"a transaction that reads before it writes",
         [](ScratchDatabase &db, Query &) {
             // In WAL mode a transaction that has read and then turns to writing gets SQLITE_BUSY
             // at once if another writer has committed since, whatever the busy timeout. The case
             // therefore depends on how the transaction begins, not only on waiting.
             db.conn->beginTransaction();
             Query read(*db.conn);
             read.setSql(QStringLiteral("SELECT QTY FROM ITEM WHERE BM = 'A1'"));
             read.open();
             const qint64 qty = read.fieldByName(u"QTY").asInteger();
             Query write(*db.conn);
             write.setSql(QStringLiteral("UPDATE ITEM SET QTY = ? WHERE BM = 'A1'"));
             // The check at the end expects 4, so A1 has to start with a QTY of 3.
             write.setParams({qty + 1});
             write.execSql();
             db.conn->commit();
         }},
        // A first save of a cached dataset, which has not read its table's layout yet.
        {"a cached apply",
         [](ScratchDatabase &, Query &items) {
             // Edits the row the dataset stands on after opening; ordered by BM, that has to be A1
             // for the final check to hold.
             items.edit();
             items.fieldByName(u"QTY").setInteger(4);
             items.post();
             items.applyUpdates();
         }},
        {"a post written at once",
         [](ScratchDatabase &, Query &items) {
             // The loop below opens items with cached updates; switching them off makes post()
             // itself meet the lock, with no applyUpdates().
             items.setCachedUpdates(false);
             items.edit();
             items.fieldByName(u"QTY").setInteger(4);
             items.post();
         }},
    };
    for (const Case &c : cases) {
        ScratchDatabase db;
        // WAL lets readers carry on beside a writer, so only the writes compete for the lock.
        db.scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
        Query items(*db.conn);
        items.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
        items.setCachedUpdates(true);
        // Opened before the other writer starts, so the dataset's rows are loaded without
        // contention.
        items.open();
        {
            // The block ends the other writer's lifetime before the checks below look for its row.
            OtherWriter other(db.path, QStringLiteral("INSERT INTO UNIT (MC) VALUES ('other')"), 600ms);
            ASSERT_TRUE(other.locked()) << c.what;
            try {
                c.write(db, items);
            } catch (const AppError &e) {
                ADD_FAILURE() << c.what << ": " << e.text().toStdString();
                // An error before commit() leaves the first case's transaction open; it is rolled
                // back so the checks and the remaining cases still run.
                if (db.conn->inTransaction())
                    db.conn->rollback();
            }
        }
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT QTY FROM ITEM WHERE BM = 'A1'")).toInt(), 4) << c.what;
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM UNIT WHERE MC = 'other'")).toInt(), 1)
            << c.what;
        EXPECT_FALSE(items.hasPendingUpdates()) << c.what;
    }
}
