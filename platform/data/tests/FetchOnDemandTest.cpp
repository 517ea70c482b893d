// Datasets that read their rows on demand: what a window sees is what a full read gives, and the
// read left open never stands in the way of a write, a rollback or a checkpoint.
#include "Query.h"
#include "ScratchDatabase.h"

#include <QSqlError>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int Lines = 300;
constexpr int Block = 16;

// ScratchDatabase with LINE: 300 rows NO 1..300, BM 'L0001'.., JE NO * 1.25, in WAL mode.
struct LineDatabase : ScratchDatabase
{
    explicit LineDatabase(const QString &name = QStringLiteral("LINES")) : ScratchDatabase(name)
    {
        QSqlQuery q(conn->database());
        EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        EXPECT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE LINE (NO INTEGER, BM TEXT COLLATE NOCASE, JE REAL, KIND TEXT) STRICT")));
        EXPECT_TRUE(q.exec(QStringLiteral(
                               "INSERT INTO LINE WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                               " WHERE i < %1) SELECT i, printf('L%04d', i), i * 1.25, iif(i % 3, '片', '盒') FROM n")
                               .arg(Lines)))
            << q.lastError().text().toStdString();
    }
};

void openLines(Query &q, bool onDemand, const QString &sql = QStringLiteral("SELECT * FROM LINE ORDER BY NO"))
{
    q.setFetchOnDemand(onDemand, Block);
    q.setSql(sql);
    q.open();
}

// Runs statements on a connection of another program; the last one's row, if it gives one.
QVariantList otherProgram(const QString &path, const QStringList &statements)
{
    QVariantList row;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        EXPECT_TRUE(other.open());
        QSqlQuery q(other);
        for (const QString &sql : statements)
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
        if (q.isSelect() && q.next())
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c);
        q.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return row;
}

QString current(const Query &q)
{
    return QStringLiteral("%1:%2:%3").arg(q.recNo()).arg(q.fieldByName(u"BM").asString(),
                                              q.fieldByName(u"JE").asMoney().toDecimalText());
}

} // namespace

TEST(FetchOnDemand, AWindowSeesWhatAFullReadGives)
{
    // Each step is run once on a dataset that read every row at open and once on one that read
    // a first block; what they report must be the same, and rows must have been unread before.
    struct Case
    {
        const char *what;
        std::function<QString(Query &, ScratchDatabase &)> step;
    };
    const std::vector<Case> cases = {
        {"the last row", [](Query &q, ScratchDatabase &) { q.last(); return current(q) + QString::number(q.eof()); }},
        {"the record count", [](Query &q, ScratchDatabase &) { return QString::number(q.recordCount()); }},
        {"a footer's sum",
         [](Query &q, ScratchDatabase &) {
             Money sum;
             for (int r = 0; r < q.recordCount(); ++r)
                 sum += q.valueAt(r, q.fieldByName(u"JE")).value<Money>();
             return sum.toDecimalText();
         }},
        {"paging on and walking to the end",
         [](Query &q, ScratchDatabase &) {
             q.moveBy(40);
             QString seen = current(q);
             int rows = 0;
             for (q.first(); !q.eof(); q.next())
                 ++rows;
             return seen + u'/' + QString::number(rows) + u'/' + current(q);
         }},
        {"a record number past the rows read",
         [](Query &q, ScratchDatabase &) { q.setRecNo(250); return current(q); }},
        {"another row's value", [](Query &q, ScratchDatabase &) { return q.displayTextAt(199, q.fieldByName(u"BM")); }},
        {"locate a row not yet read",
         [](Query &q, ScratchDatabase &) {
             const bool found = q.locate(u"BM", QStringLiteral("L0290"));
             const bool missing = q.locate(u"BM", QStringLiteral("L9999"));
             return current(q) + QString::number(found) + QString::number(missing);
         }},
        {"a lookup of a row not yet read",
         [](Query &q, ScratchDatabase &) { return q.lookupValue(u"NO", 277, u"BM").toString() + current(q); }},
        {"a filter that hides the first block",
         [](Query &q, ScratchDatabase &) {
             q.setFilter([](const DataSet &d) { return d.fieldByName(u"NO").asInteger() > 100; });
             return current(q) + u'/' + QString::number(q.recordCount());
         }},
        {"an edit of a row not yet read",
         [](Query &q, ScratchDatabase &db) {
             q.locate(u"NO", 260);
             q.edit();
             q.fieldByName(u"JE").setString(QStringLiteral("0.5"));
             q.post();
             return current(q) + u'/' + QString::number(q.recordCount()) + u'/'
                    + db.scalar(QStringLiteral("SELECT JE FROM LINE WHERE NO = 260")).toString();
         }},
        {"a delete of a row not yet read",
         [](Query &q, ScratchDatabase &db) {
             q.locate(u"NO", 200);
             q.remove();
             return current(q) + u'/' + QString::number(q.recordCount()) + u'/'
                    + db.scalar(QStringLiteral("SELECT count(*) FROM LINE")).toString();
         }},
        {"deleting the last row read, cached",
         [](Query &q, ScratchDatabase &) {
             q.close();
             q.setCachedUpdates(true);
             q.open();
             q.setRecNo(Block);
             q.remove();
             return current(q) + u'/' + QString::number(q.recordCount());
         }},
        {"an appended row comes after every row",
         [](Query &q, ScratchDatabase &db) {
             q.append();
             q.fieldByName(u"NO").setInteger(301);
             q.fieldByName(u"BM").setString(QStringLiteral("L0301"));
             q.post();
             const QString at = current(q);
             q.last();
             return at + u'/' + current(q) + u'/'
                    + db.scalar(QStringLiteral("SELECT count(*) FROM LINE")).toString();
         }},
        {"cached changes of rows not yet read",
         [](Query &q, ScratchDatabase &db) {
             q.close();
             q.setCachedUpdates(true);
             q.open();
             q.locate(u"NO", 210);
             q.edit();
             q.fieldByName(u"JE").setInteger(7);
             q.post();
             q.locate(u"NO", 211);
             q.remove();
             db.conn->beginTransaction();
             q.applyUpdates();
             db.conn->commit();
             return current(q) + u'/' + QString::number(q.recordCount()) + u'/'
                    + db.scalar(QStringLiteral("SELECT group_concat(JE) FROM LINE WHERE NO BETWEEN 210 AND 212"))
                          .toString();
         }},
        {"cancelled changes",
         [](Query &q, ScratchDatabase &) {
             q.close();
             q.setCachedUpdates(true);
             q.open();
             q.setRecNo(3);
             q.remove();
             q.cancelUpdates();
             return current(q) + u'/' + QString::number(q.recordCount());
         }},
    };
    for (const Case &c : cases) {
        QString results[2];
        for (bool onDemand : {false, true}) {
            LineDatabase db;
            Query q(*db.conn);
            openLines(q, onDemand);
            EXPECT_EQ(q.canFetchMore(), onDemand) << c.what;
            EXPECT_EQ(q.fetchedRecordCount(), onDemand ? Block : Lines) << c.what;
            results[onDemand] = c.step(q, db);
        }
        EXPECT_EQ(results[1].toStdString(), results[0].toStdString()) << c.what;
    }
}

TEST(FetchOnDemand, TheReadEndsBeforeAWriteAndARollbackLosesNoRow)
{
    LineDatabase db;
    Query q(*db.conn);
    openLines(q, true);
    ASSERT_TRUE(q.canFetchMore());

    // Another program changes a row not yet read: the rows are as they were at open, and this
    // connection's own transaction can begin, although its read began before that change.
    otherProgram(db.path, {QStringLiteral("UPDATE LINE SET JE = 0 WHERE NO = 290")});
    db.conn->beginTransaction();
    EXPECT_FALSE(q.canFetchMore());
    EXPECT_EQ(q.fetchedRecordCount(), Lines);
    Query change(*db.conn);
    change.setSql(QStringLiteral("DELETE FROM LINE WHERE NO > 100"));
    EXPECT_EQ(change.execSql(), 200);
    db.conn->rollback();
    EXPECT_EQ(q.recordCount(), Lines);
    ASSERT_TRUE(q.locate(u"NO", 290));
    EXPECT_EQ(q.fieldByName(u"JE").asMoney(), Money::fromDouble(362.5));

    // Opened inside a transaction that then rolls back: every row is read first.
    db.conn->beginTransaction();
    q.close();
    q.open();
    ASSERT_TRUE(q.canFetchMore());
    db.conn->rollback();
    EXPECT_FALSE(q.canFetchMore());
    EXPECT_EQ(q.recordCount(), Lines);

    // A post of the dataset's own ends its read too, whoever wrote since it began.
    q.close();
    q.open();
    otherProgram(db.path, {QStringLiteral("UPDATE LINE SET KIND = 'x' WHERE NO = 299")});
    q.edit();
    q.fieldByName(u"JE").setInteger(9);
    q.post();
    EXPECT_EQ(q.recordCount(), Lines);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT JE FROM LINE WHERE NO = 1")).toInt(), 9);
}

TEST(FetchOnDemand, AReadAbortedByARawRollbackGoesOnPastItsRows)
{
    LineDatabase db;
    QSqlDatabase raw = db.conn->database(); // taken before the read begins
    Query q(*db.conn);
    openLines(q, true, QStringLiteral("SELECT * FROM LINE")); // read from the table as it goes
    q.fetchMore();
    ASSERT_TRUE(q.canFetchMore());
    // A rolled-back change of the schema aborts every read of the connection.
    QSqlQuery s(raw);
    ASSERT_TRUE(s.exec(QStringLiteral("BEGIN")));
    ASSERT_TRUE(s.exec(QStringLiteral("CREATE TABLE SCRATCH (A INTEGER)")));
    ASSERT_TRUE(s.exec(QStringLiteral("ROLLBACK")));
    EXPECT_EQ(q.recordCount(), Lines);
    int expected = 1;
    bool inOrder = true;
    for (q.first(); !q.eof(); q.next())
        inOrder = inOrder && q.fieldByName(u"NO").asInteger() == expected++;
    EXPECT_TRUE(inOrder);
}

TEST(FetchOnDemand, AReleasedOrClosedReadHoldsNoCheckpointBack)
{
    LineDatabase db;
    Query q(*db.conn);
    auto checkpointLeft = [&] {
        // Another program writes and checkpoints: the frames a read still needs stay behind.
        const QVariantList r = otherProgram(db.path, {QStringLiteral("UPDATE LINE SET KIND = KIND || '.' WHERE NO = 1"),
                                                      QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")});
        return r.size() == 3 ? r[1].toInt() - r[2].toInt() : -1;
    };
    openLines(q, true);
    EXPECT_GT(checkpointLeft(), 0) << "an open read holds the checkpoint back";
    q.releaseRead();
    EXPECT_EQ(checkpointLeft(), 0);
    q.close();
    q.open();
    EXPECT_GT(checkpointLeft(), 0);
    q.close();
    EXPECT_EQ(checkpointLeft(), 0);
    q.open();
    q.fetchAll();
    EXPECT_FALSE(q.canFetchMore());
    EXPECT_EQ(checkpointLeft(), 0);

    // The connection closed under a read releases it; the rest comes from the database opened
    // again, in order.
    q.close();
    q.open();
    db.conn->close();
    EXPECT_TRUE(q.canFetchMore());
    EXPECT_EQ(q.recordCount(), Lines);
    int expected = 1;
    for (q.first(); !q.eof(); q.next())
        EXPECT_EQ(q.fieldByName(u"NO").asInteger(), expected++);
    EXPECT_EQ(expected, Lines + 1);
}

TEST(FetchOnDemand, AReleasedReadGoesOnAfterTheLastRowItRead)
{
    // The window closed and the read was let go; later the rest is asked for. Unchanged, the
    // rows are those of a full read; changed, the rows read stay and the rest follows the last
    // of them that is still there, as the database is then, with no row twice or left out.
    struct Case
    {
        const char *what;
        QStringList changes; // another program's, while the read is let go
        QList<int> numbers;  // NO of every row the dataset then gives
        const char *sql = "SELECT * FROM LINE ORDER BY NO, BM";
    };
    QList<int> all;
    for (int i = 1; i <= Lines; ++i)
        all << i;
    auto without = [&](QList<int> rows, QList<int> gone) {
        for (int g : gone)
            rows.removeAll(g);
        return rows;
    };
    QList<int> withNew = all;
    withNew.insert(20, 2000); // a row placed after the 20th
    const std::vector<Case> cases = {
        {"unchanged", {}, all},
        {"rows read and unread changed, one added before and one after",
         {QStringLiteral("DELETE FROM LINE WHERE NO IN (5, 40)"),
          QStringLiteral("UPDATE LINE SET JE = 0 WHERE NO = 100"),
          QStringLiteral("INSERT INTO LINE VALUES (3, 'L0003b', 1, 'x'), (20, 'L2000', 1, 'x')")},
         without(withNew, {40})},
        {"the last row read deleted", {QStringLiteral("DELETE FROM LINE WHERE NO = 16")}, all},
        {"the last rows read deleted", {QStringLiteral("DELETE FROM LINE WHERE NO BETWEEN 14 AND 17")},
         without(all, {17})},
        {"rows without a rowid, known by their values",
         {QStringLiteral("DELETE FROM LINE WHERE NO IN (16, 30)")}, without(all, {30}),
         "SELECT DISTINCT * FROM LINE ORDER BY NO, BM"},
    };
    for (const Case &c : cases) {
        LineDatabase db;
        Query q(*db.conn);
        openLines(q, true, QString::fromLatin1(c.sql));
        q.releaseRead();
        ASSERT_TRUE(q.canFetchMore()) << c.what;
        if (!c.changes.isEmpty())
            otherProgram(db.path, c.changes);
        QList<int> seen;
        for (q.first(); !q.eof(); q.next()) {
            const int no = int(q.fieldByName(u"NO").asInteger());
            seen << (q.fieldByName(u"BM").asString() == u"L2000" ? 2000 : no);
        }
        EXPECT_EQ(seen, c.numbers) << c.what;
        if (c.changes.size() > 1) {
            ASSERT_TRUE(q.locate(u"NO", 100));
            EXPECT_TRUE(q.fieldByName(u"JE").asMoney().isZero()) << "an unread row as it is now";
            ASSERT_TRUE(q.locate(u"NO", 5));
            EXPECT_EQ(q.fieldByName(u"JE").asMoney(), Money::fromDouble(6.25)) << "a read row as it was read";
        }
    }

    // With a change cached, the rest is read at once: the change stays with its row.
    LineDatabase db;
    Query q(*db.conn);
    q.setCachedUpdates(true);
    openLines(q, true);
    q.edit();
    q.fieldByName(u"JE").setInteger(1);
    q.post();
    q.releaseRead();
    EXPECT_FALSE(q.canFetchMore());
    EXPECT_EQ(q.fetchedRecordCount(), Lines);
}
