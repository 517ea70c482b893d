// Un_data: the purge, the initialisation, backup and restore without the window: all or
// nothing, lines of kept charges kept, consistent copies under a second writer and a restore under
// open connections (killed at random points in tests/crash).
#include "ChargingDataModule.h"
#include "DataHousekeeping.h"
#include "HousekeepingTestSupport.h"
#include "InventoryDataModule.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Charges, lines, amounts, vouchers and count lines on both sides of 2024-03-05; the
// prescription number 7 belongs to a purged charge and to a kept one (the counter restarted).
void AddRecordsAroundTheDay(Sql &sql)
{
    const QString before = QStringLiteral("2024-03-04 23:59:59"), on = QStringLiteral("2024-03-05 00:00:00");
    for (auto [sfid, cfid, rq] : {std::tuple{"OLD1", 7, before}, std::tuple{"OLD2", 8, QStringLiteral("2023-12-31 08:00:00")},
                                  std::tuple{"NEW1", 7, on}, std::tuple{"NEW2", 9, QStringLiteral("2024-06-01 10:00:00")}}) {
        sql.exec("INSERT INTO MZ_SF(SFID, CFID, XM, RQ, FY, STATE) VALUES(?, ?, '病人', ?, 12.5, 0)", {sfid, cfid, rq});
        for (int line = 0; line < 2; ++line)
            sql.exec("INSERT INTO MZ_CF(CFID, SFID, BM, ZL, DJ, FY) VALUES(?, ?, '01', 1, 6.25, 6.25)", {cfid, sfid});
        sql.exec("INSERT INTO MZ_FY(SFID, FYLB, FY) VALUES(?, '01', 12.5)", {sfid});
    }
    for (auto [dh, rq] : {std::pair{"V-OLD", before}, std::pair{"V-NEW", on}}) {
        for (const char *m : {"INMSTORE", "OUTMSTORE"})
            sql.exec(QStringLiteral("INSERT INTO %1(DH, SRRQ, STATE) VALUES(?, ?, 1)").arg(QLatin1String(m)), {dh, rq});
        for (const char *d : {"INDSTORE", "OUTDSTORE"})
            sql.exec(QStringLiteral("INSERT INTO %1(DH, GOODSID, QTY) VALUES(?, '01', 3)").arg(QLatin1String(d)), {dh});
        sql.exec("INSERT INTO PDSTORE(DH, GOODSID, SJQTY, SRRQ) VALUES(?, '01', 2, ?)", {dh, rq});
    }
    sql.exec("INSERT INTO STOREQTY(GOODSID, QTY) VALUES('01', 40)");
    sql.exec("UPDATE ZD_CONFIG SET ID=120 WHERE BZ IN ('MZH', 'CFID')");
}

// Rows made in SQL: count charges from C0 on, every other one before 2024-03-05, each with four
// lines (prescription numbers repeat every 500 charges) and its amount; every tenth one with a
// receipt voucher, its line and a count line of the same date.
void AddManyRecords(Sql &sql, int count)
{
    sql.exec("INSERT INTO MZ_SF(SFID, CFID, XM, RQ, FY) "
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
             "SELECT 'C' || i, i % 500, '病人', "
             "CASE WHEN i % 2 THEN '2024-01-' ELSE '2024-06-' END || printf('%02d', 1 + i % 28) || ' 10:00:00', 10 "
             "FROM n", {count});
    sql.exec("INSERT INTO MZ_CF(CFID, SFID, BM, ZL, DJ, FY) SELECT CFID, SFID, '01', 1, 2.5, 2.5 FROM MZ_SF, "
             "(SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) WHERE SFID GLOB 'C*'");
    sql.exec("INSERT INTO MZ_FY(SFID, FYLB, FY) SELECT SFID, '01', 10 FROM MZ_SF WHERE SFID GLOB 'C*'");
    sql.exec("INSERT INTO INMSTORE(DH, SRRQ) SELECT SFID, RQ FROM MZ_SF WHERE SFID GLOB 'C*0'");
    sql.exec("INSERT INTO INDSTORE(DH, GOODSID, QTY) SELECT DH, '01', 1 FROM INMSTORE WHERE DH GLOB 'C*0'");
    sql.exec("INSERT INTO PDSTORE(DH, GOODSID, SJQTY, SRRQ) SELECT DH, '01', 1, SRRQ FROM INMSTORE WHERE DH GLOB 'C*0'");
}

// The test's database and the two data modules on it.
class HousekeepingFiles : public ::testing::Test
{
protected:
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
};

// With a connection of the test's own for the checks.
class Housekeeping : public HousekeepingFiles
{
protected:
    Housekeeping() : sql(db.databaseFile()) {}

    Sql sql;
};

} // namespace

TEST(HousekeepingDay, MessagesShowTheDayUnpaddedAndStatementsCompareFromMidnight)
{
    EXPECT_EQ(PurgeDayText(QDate(2024, 3, 5)), "2024-3-5");
    EXPECT_EQ(PurgeDayText(QDate(2024, 11, 25)), "2024-11-25");
    EXPECT_EQ(PurgeDayText(QDate(987, 1, 9)), "0987-1-9");
    EXPECT_EQ(PurgeDayLimit(QDate(2024, 3, 5)), "2024-03-05 00:00:00");
}

TEST_F(Housekeeping, PurgeDeletesWhatIsOlderAndKeepsTheLinesOfKeptChargesSharingANumber)
{
    AddRecordsAroundTheDay(sql);
    ASSERT_TRUE(PurgeBusinessRecords(dmjxc.aTmpQry, QDate(2024, 3, 5), {QStringLiteral("5"), std::nullopt}));

    EXPECT_EQ(sql.scalar("SELECT group_concat(SFID, ',') FROM (SELECT SFID FROM MZ_SF ORDER BY SFID)").toString(), "NEW1,NEW2");
    // The kept charge NEW1 has the prescription number 7 of the purged OLD1: its lines stay.
    EXPECT_EQ(sql.scalar("SELECT group_concat(SFID || ':' || CFID, ',') FROM (SELECT * FROM MZ_CF ORDER BY SFID)").toString(),
              "NEW1:7,NEW1:7,NEW2:9,NEW2:9");
    EXPECT_EQ(sql.scalar("SELECT group_concat(SFID, ',') FROM (SELECT SFID FROM MZ_FY ORDER BY SFID)").toString(), "NEW1,NEW2");
    for (const char *t : {"INMSTORE", "INDSTORE", "OUTMSTORE", "OUTDSTORE", "PDSTORE"})
        EXPECT_EQ(sql.scalar(QStringLiteral("SELECT group_concat(DH, ',') FROM %1").arg(QLatin1String(t))).toString(), "V-NEW") << t;
    EXPECT_EQ(sql.scalar("SELECT QTY FROM STOREQTY").toInt(), 40) << "the stock on hand is kept";
    EXPECT_EQ(sql.scalar("SELECT ID FROM ZD_CONFIG WHERE BZ='MZH'").toInt(), 5);
    EXPECT_EQ(sql.scalar("SELECT ID FROM ZD_CONFIG WHERE BZ='CFID'").toInt(), 120) << "not asked for";
}

// Whatever fails, and wherever, every table stays as it was.
TEST_F(Housekeeping, APurgeFailingAnywhereLeavesEveryTableAsItWas)
{
    AddRecordsAroundTheDay(sql);
    struct Case
    {
        const char *what;
        const char *trigger; // made for the case, dropped after it
        PurgeCounters counters;
    };
    const Case cases[] = {
        {"the first delete", "CREATE TRIGGER fail BEFORE DELETE ON PDSTORE BEGIN SELECT RAISE(ABORT, 'no'); END", {}},
        {"the charges after their lines", "CREATE TRIGGER fail BEFORE DELETE ON MZ_SF BEGIN SELECT RAISE(ABORT, 'no'); END", {}},
        {"a counter that is no number", nullptr, {QStringLiteral("5"), QStringLiteral("abc")}},
        {"an empty counter", nullptr, {QString(), std::nullopt}},
    };
    const QString before = DatabaseState(sql);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.trigger)
            sql.exec(QLatin1String(c.trigger));
        EXPECT_FALSE(PurgeBusinessRecords(dmjxc.aTmpQry, QDate(2024, 3, 5), c.counters));
        if (c.trigger)
            sql.exec("DROP TRIGGER fail");
        EXPECT_EQ(DatabaseState(sql), before);
        EXPECT_FALSE(dmjxc.ADOConnection1.inTransaction());
    }
    // Another writer holding the lock past the wait: nothing is deleted either.
    sql.exec("BEGIN IMMEDIATE");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(PurgeBusinessRecords(dmjxc.aTmpQry, QDate(2024, 3, 5)));
    sql.exec("ROLLBACK");
    EXPECT_EQ(DatabaseState(sql), before);
    // And it works once the way is clear.
    EXPECT_TRUE(PurgeBusinessRecords(dmjxc.aTmpQry, QDate(2024, 3, 5), {QStringLiteral("0"), QStringLiteral("0")}));
    EXPECT_EQ(sql.scalar("SELECT count(*) FROM MZ_SF").toInt(), 2);
    EXPECT_EQ(sql.scalar("SELECT sum(ID) FROM ZD_CONFIG WHERE BZ IN ('MZH', 'CFID')").toInt(), 0);
}

TEST_F(Housekeeping, InitialisationEmptiesTheBusinessTablesAllOrNothing)
{
    AddRecordsAroundTheDay(sql);
    const QString before = DatabaseState(sql);
    // The last table failing leaves the first eight full.
    sql.exec("CREATE TRIGGER fail BEFORE DELETE ON OUTDSTORE BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_FALSE(EmptyBusinessTables(dmjxc.aTmpQry));
    EXPECT_EQ(DatabaseState(sql), before);
    sql.exec("DROP TRIGGER fail");

    const QString counters = sql.scalar("SELECT group_concat(BZ || '=' || ID, ',') FROM ZD_CONFIG").toString();
    const int items = sql.scalar("SELECT count(*) FROM ZD_YP").toInt();
    ASSERT_TRUE(EmptyBusinessTables(dmjxc.aTmpQry));
    for (const QString &t : BusinessTables)
        EXPECT_EQ(sql.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toInt(), 0) << t.toStdString();
    EXPECT_EQ(sql.scalar("SELECT group_concat(BZ || '=' || ID, ',') FROM ZD_CONFIG").toString(), counters);
    EXPECT_EQ(sql.scalar("SELECT count(*) FROM ZD_YP").toInt(), items);
    // A second run empties them again.
    sql.exec("INSERT INTO MZ_SF(SFID, RQ) VALUES('X', '2030-01-01 00:00:00')");
    EXPECT_TRUE(EmptyBusinessTables(dmjxc.aTmpQry));
    EXPECT_EQ(sql.scalar("SELECT count(*) FROM MZ_SF").toInt(), 0);
}

// A second connection commits row after row while the backup runs: the copy holds every row
// committed before it began, in one unbroken run, and is a sound database.
TEST_F(Housekeeping, ABackupTakenWhileAnotherConnectionWritesHoldsEveryCommittedRow)
{
    // Enough rows that the copy takes a while.
    AddManyRecords(sql, 10000);

    std::atomic<int> committed{0};
    std::atomic<bool> stop{false};
    const QString file = db.databaseFile();
    QString writerError;
    QThread *writer = QThread::create([&] {
        Sql w(file);
        for (int n = 1; !stop.load(); ++n) {
            QSqlQuery q(w.db());
            if (!q.exec("BEGIN IMMEDIATE") || !q.prepare("INSERT INTO MZ_SF(SFID, CFID, RQ) VALUES(?, ?, '2024-01-01 00:00:00')")) {
                writerError = q.lastError().text();
                return;
            }
            q.addBindValue(QStringLiteral("W%1").arg(n));
            q.addBindValue(n);
            if (!q.exec() || !QSqlQuery(w.db()).exec("COMMIT")) {
                writerError = q.lastError().text();
                return;
            }
            committed.store(n);
        }
    });
    writer->start();
    while (committed.load() < 50 && !writer->isFinished())
        QThread::msleep(1);

    const QString folder = db.folder() + QStringLiteral("/copies");
    ASSERT_TRUE(QDir().mkpath(folder));
    const int before = committed.load();
    const bool done = BackupDatabase(file, folder);
    const int after = committed.load();
    stop.store(true);
    writer->wait();
    delete writer;
    ASSERT_TRUE(writerError.isEmpty()) << writerError.toStdString();
    ASSERT_TRUE(done);
    EXPECT_GT(after, before) << "the writer went on during the backup";

    const QString copy = folder + QStringLiteral("/test.mdb");
    EXPECT_EQ(IntegrityOf(copy), "ok");
    Sql c(copy);
    const int rows = c.scalar("SELECT count(*) FROM MZ_SF WHERE SFID GLOB 'W*'").toInt();
    EXPECT_GE(rows, before);
    EXPECT_LE(rows, after);
    EXPECT_EQ(c.scalar("SELECT max(CFID) FROM MZ_SF WHERE SFID GLOB 'W*'").toInt(), rows)
        << "no committed row missing";
    EXPECT_EQ(c.scalar("SELECT count(*) FROM MZ_CF").toInt(), 40000);
    EXPECT_EQ(c.scalar("PRAGMA journal_mode").toString(), "wal") << "a drop-in database file";
    EXPECT_EQ(QFile::permissions(copy) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(".copy-"), QStringList()) << "no work file left";
}

TEST_F(Housekeeping, BackupMakesItsDefaultFolderReplacesAnOldCopyAndNeverTheDatabase)
{
    const QString file = db.databaseFile();
    const QString backup = DefaultBackupFolder(file);
    EXPECT_EQ(backup, db.folder() + "/backup");
    ASSERT_FALSE(QFileInfo::exists(backup));
    ASSERT_TRUE(BackupDatabase(file, backup)) << "the default folder is made";
    EXPECT_EQ(IntegrityOf(backup + "/test.mdb"), "ok");

    // An old copy with a log of its own: replaced whole, its log not read into the new copy.
    {
        Sql old(backup + "/test.mdb");
        old.exec("PRAGMA wal_autocheckpoint=0");
        old.exec("INSERT INTO MZ_SF(SFID) VALUES('STALE')");
        ASSERT_TRUE(QFile::copy(backup + "/test.mdb-wal", db.folder() + "/stale-wal"));
    }
    ASSERT_TRUE(QFile::copy(db.folder() + "/stale-wal", backup + "/test.mdb-wal"));
    sql.exec("INSERT INTO MZ_SF(SFID) VALUES('LIVE')");
    ASSERT_TRUE(BackupDatabase(file, backup));
    EXPECT_EQ(IntegrityOf(backup + "/test.mdb"), "ok");
    {
        Sql copy(backup + "/test.mdb");
        EXPECT_EQ(copy.scalar("SELECT group_concat(SFID) FROM MZ_SF").toString(), "LIVE");
    }

    // Refused: the database's own folder, a link to the database, an empty or missing folder.
    const QString state = DatabaseState(sql);
    const QString linked = db.folder() + "/linked";
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(file, linked + "/test.mdb"));
    for (const QString &folder : {db.folder(), db.folder() + "/./", linked, QString(), db.folder() + "/missing"}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(BackupDatabase(file, folder));
    }
    EXPECT_FALSE(QFileInfo::exists(db.folder() + "/missing"));
    EXPECT_EQ(DatabaseState(sql), state);
    EXPECT_EQ(IntegrityOf(file), "ok");
    EXPECT_EQ(QDir(db.folder()).entryList(QDir::Files | QDir::Hidden).filter(".copy-"), QStringList());
}

namespace {

// A database of this system in folder/name, made from the test's one with a mark of its own.
void MakeSource(const QString &from, const QString &folder, const QString &mark)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    Sql s(from);
    s.exec("VACUUM INTO ?", {folder + "/test.mdb"});
    Sql t(folder + "/test.mdb");
    t.exec("UPDATE ZD_CONFIG SET ID=? WHERE BZ='MZH'", {mark.toInt()});
    t.exec("UPDATE ZDBB SET BBName=? WHERE BBFile='SFFPGD.rmf'", {mark});
}

} // namespace

TEST_F(HousekeepingFiles, RestoreUnderOpenConnectionsReplacesTheFileAndTheProgramWritesOnIt)
{
    const QString file = db.databaseFile();
    const QString source = db.folder() + "/saved";
    MakeSource(file, source, QStringLiteral("777"));
    {
        Sql s(file);
        s.exec("INSERT INTO MZ_SF(SFID, RQ) VALUES('GONE', '2024-01-01 00:00:00')");
    }
    // A row still in the source's log, written by a connection that keeps it open.
    Sql sourceWriter(source + "/test.mdb");
    sourceWriter.exec("PRAGMA journal_mode=WAL");
    sourceWriter.exec("PRAGMA wal_autocheckpoint=0");
    sourceWriter.exec("INSERT INTO MZ_SF(SFID, RQ) VALUES('IN-LOG', '2024-01-01 00:00:00')");
    ASSERT_GT(QFileInfo(source + "/test.mdb-wal").size(), 0);
    std::optional<TestConnectionClosed> closed;
    closed.emplace();
    // Both data modules have the file open, as the window has them.
    ASSERT_EQ(dm.GetConfigValue(QStringLiteral("MZH")), 0);
    dmjxc.aTmpQry.setSql("SELECT * FROM ZDBB WHERE XH=1");
    dmjxc.aTmpQry.open();
    ASSERT_TRUE(QFileInfo::exists(file + "-wal"));

    ASSERT_TRUE(RestoreDatabase(file, source, {&dm.ADOConnection1, &dmjxc.ADOConnection1}));
    EXPECT_EQ(dm.GetConfigValue(QStringLiteral("MZH")), 777);
    // A new charge saved through the data module lands in the restored file.
    ASSERT_TRUE(RunSql(dm.tmpqry, "INSERT INTO MZ_SF(SFID, CFID, XM, RQ, FY) VALUES(?, ?, ?, ?, ?)",
                       {"202501010001", 1, "新病人", "2025-01-01 09:00:00", 8.5}));
    ASSERT_TRUE(RunSql(dmjxc.aTmpQry, "INSERT INTO STOREQTY(GOODSID, QTY) VALUES('01', 3)"));

    dm.ADOConnection1.close();
    dmjxc.ADOConnection1.close();
    closed.reset();
    EXPECT_EQ(IntegrityOf(file), "ok");
    Sql after(file);
    EXPECT_EQ(after.scalar("SELECT group_concat(SFID) FROM (SELECT SFID FROM MZ_SF ORDER BY rowid)").toString(),
              "IN-LOG,202501010001");
    EXPECT_EQ(after.scalar("SELECT BBName FROM ZDBB WHERE BBFile='SFFPGD.rmf'").toString(), "777");
    EXPECT_EQ(after.scalar("SELECT count(*) FROM STOREQTY").toInt(), 1);
    EXPECT_EQ(after.scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(QDir(db.folder()).entryList(QDir::Files | QDir::Hidden).filter(".copy-"), QStringList());
}

TEST_F(HousekeepingFiles, RestoreRefusesAForeignOrDamagedSourceTheDatabaseItselfAndAFileInUse)
{
    const QString file = db.databaseFile();
    QString state;
    {
        Sql s(file);
        s.exec("INSERT INTO MZ_SF(SFID, RQ) VALUES('KEPT', '2024-01-01 00:00:00')");
        state = DatabaseState(s);
    }

    const QString foreign = db.folder() + "/foreign", garbage = db.folder() + "/garbage",
                  damaged = db.folder() + "/damaged", empty = db.folder() + "/empty";
    for (const QString &f : {foreign, garbage, damaged, empty})
        ASSERT_TRUE(QDir().mkpath(f));
    {
        Sql other(foreign + "/test.mdb");
        other.exec("CREATE TABLE NOTES(X TEXT)");
    }
    {
        QFile g(garbage + "/test.mdb");
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(8192, 'x'));
    }
    MakeSource(file, damaged, QStringLiteral("5"));
    {
        // A page of the copy overwritten: still opens, fails its integrity check.
        QFile d(damaged + "/test.mdb");
        ASSERT_TRUE(d.open(QIODevice::ReadWrite));
        const qint64 size = d.size();
        ASSERT_GT(size, 3 * 4096);
        d.seek(size - 2 * 4096);
        d.write(QByteArray(4096, '\x5a'));
    }
    const QString linked = db.folder() + "/linked";
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(file, linked + "/test.mdb"));

    std::optional<TestConnectionClosed> closed;
    closed.emplace();
    ASSERT_EQ(dm.GetConfigValue(QStringLiteral("MZH")), 0);
    for (const QString &folder : {foreign, garbage, damaged, empty, linked, db.folder(), QString()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(RestoreDatabase(file, folder, {&dm.ADOConnection1, &dmjxc.ADOConnection1}));
        EXPECT_EQ(dm.GetConfigValue(QStringLiteral("MZH")), 0) << "the program goes on with its file";
    }

    // Another program has the file open: its log files stay when the program's own connections
    // close, and nothing is replaced.
    const QString good = db.folder() + "/good";
    MakeSource(file, good, QStringLiteral("9"));
    Sql other(file);
    EXPECT_EQ(DatabaseState(other), state);
    EXPECT_FALSE(RestoreDatabase(file, good, {&dm.ADOConnection1, &dmjxc.ADOConnection1}));
    EXPECT_EQ(dm.GetConfigValue(QStringLiteral("MZH")), 0);
    EXPECT_EQ(DatabaseState(other), state);
    EXPECT_EQ(IntegrityOf(file), "ok");
}
