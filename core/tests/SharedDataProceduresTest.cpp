// The shared procedures that run statements and copy rows between datasets.
#include "ChargingDataModule.h"
#include "MemDataSet.h"
#include "Query.h"
#include "SharedProcedures.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

// Runs the shared data procedures against a real temporary database, with a data module supplying
// the connection and scratch query they work on. Statements go through the module, while rows are
// set up and checked through the database object, so a result is judged by what was stored and not
// by what the query claims. RunSql turns a failure into false, whereas HasRows and ExecSql let it
// out as an AppError. The later tests cover row copies by field name, display formats and a fee
// item that is created on demand.
TEST(RunSql, TrueOnSuccessFalseAndSilentOnAnyError)
{
    TestDatabase db;
    TDM dm;
    struct Case { const char *sql; QVariantList params; bool ok; };
    // The order matters: the first insert must store '01' for the second to break the key. The
    // last case matches no row and still succeeds, since true means the statement ran, not that it
    // changed something.
    const Case cases[] = {
        {"INSERT INTO ZD_FYLB(BM,MC,STATE) VALUES(?,?,100)", {QStringLiteral("01"), QStringLiteral("西药费")}, true},
        {"INSERT INTO ZD_FYLB(BM,MC,STATE) VALUES(?,?,100)", {QStringLiteral("01"), QStringLiteral("again")}, false}, // key
        {"INSERT INTO ZD_FYLB(BM,MC,STATE) VALUES(?,?,100)", {QStringLiteral("02")}, false},                        // count
        {"UPDATE NO_SUCH_TABLE SET X=1", {}, false},
        {"DELETE FROM ZD_FYLB WHERE BM='none'", {}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunSql(dm.tmpqry, QString::fromUtf8(c.sql), c.params), c.ok) << c.sql;
    // The query keeps the statement it was given.
    EXPECT_EQ(dm.tmpqry.sql(), QStringLiteral("DELETE FROM ZD_FYLB WHERE BM='none'"));
    // The refused insert carried the name "again", so the old name shows that the stored row was
    // not overwritten.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM ZD_FYLB WHERE BM='01'")).toString(), QStringLiteral("西药费"));
}

// The answer comes from the statement run on the caller's query, so whatever that query held
// before is lost, and it has to be opened again before its next use.
TEST(HasRows, TellsWhetherAStatementGivesARowAndLeavesTheQueryClosed)
{
    TestDatabase db;
    TDM dm;
    db.exec(QStringLiteral("INSERT INTO ZD_FYLB(BM,MC,STATE) VALUES('01','西药费',100)"));
    struct Case { const char *sql; QVariantList params; bool rows; };
    // Codes compare as text: '1' does not find '01'. The cases without parameters show that the
    // list may be empty when the statement has no placeholders.
    const Case cases[] = {
        {"SELECT BM FROM ZD_FYLB WHERE BM=?", {QStringLiteral("01")}, true},
        {"SELECT BM FROM ZD_FYLB WHERE BM=?", {QStringLiteral("1")}, false},
        {"SELECT BM FROM ZD_FYLB WHERE BM=? AND STATE=?", {QStringLiteral("01"), 100}, true},
        {"SELECT BM FROM ZD_FYLB", {}, true},
        {"SELECT BM FROM ZD_FYLB WHERE 0", {}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HasRows(dm.tmpqry, QString::fromUtf8(c.sql), c.params), c.rows) << c.sql;
        EXPECT_FALSE(dm.tmpqry.isActive()) << c.sql;
    }
    // A database error reaches the caller, the query closed all the same.
    dm.tmpqry.setSql(QStringLiteral("SELECT BM FROM ZD_FYLB"));
    // Opened first so that the closed state checked after the exception is the work of HasRows and
    // not just how the query started.
    dm.tmpqry.open();
    EXPECT_THROW(HasRows(dm.tmpqry, QStringLiteral("SELECT X FROM NO_SUCH_TABLE")), AppError);
    EXPECT_FALSE(dm.tmpqry.isActive());
    EXPECT_THROW(HasRows(dm.tmpqry, QStringLiteral("SELECT BM FROM ZD_FYLB WHERE BM=?")), AppError)
        << "a parameter without its value";
}

// Unlike RunSql, this one is for callers that need the number of rows or the reason for a failure.
TEST(ExecSql, CountsTheChangedRowsAndPassesAnErrorOn)
{
    TestDatabase db;
    TDM dm;
    db.exec(QStringLiteral("INSERT INTO ZD_FYLB(BM,MC,STATE) VALUES('01','西药费',100),('02','检查费',100)"));
    // Values bind in the order of the placeholders: 90 is the new STATE and 100 the one looked
    // for, so both rows change and the count is 2.
    EXPECT_EQ(ExecSql(dm.tmpqry, QStringLiteral("UPDATE ZD_FYLB SET STATE=? WHERE STATE=?"), {90, 100}), 2);
    EXPECT_EQ(ExecSql(dm.tmpqry, QStringLiteral("DELETE FROM ZD_FYLB WHERE BM=?"), {QStringLiteral("none")}), 0);
    EXPECT_THROW(ExecSql(dm.tmpqry, QStringLiteral("INSERT INTO ZD_FYLB(BM,MC,STATE) VALUES(?,?,1)"),
                         {QStringLiteral("01"), QStringLiteral("again")}),
                 AppError);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ZD_FYLB WHERE STATE=90")).toInt(), 2);
}

// Fields are matched by name in both directions, and a field that only one side has must not stop
// the copy.
TEST(RowCopies, QueryToTableAndBackByFieldName)
{
    TestDatabase db;
    TDM dm;
    // A1 has a ZL of 2 and B2 has none, so one pass covers both a value and a null.
    db.exec(QStringLiteral("INSERT INTO MZ_CF(CFID,SFID,BM,ZL,DJ,FY,STATE) VALUES(7,'202612210001','A1',2,1.5,3,0)"));
    db.exec(QStringLiteral("INSERT INTO MZ_CF(CFID,SFID,BM,ZL,DJ,FY,STATE) VALUES(7,'202612210001','B2',NULL,4,0,0)"));

    Query lines(dm.ADOConnection1);
    lines.setSql(QStringLiteral("SELECT * FROM MZ_CF WHERE CFID=7 ORDER BY BM"));
    lines.open();

    // Has no CFID field, so the 9 found in the copied-back rows can only come from the target's
    // new-row event.
    MemDataSet held;
    held.addFieldDef(QStringLiteral("BM"), FieldType::Text, 20);
    held.addFieldDef(QStringLiteral("ZL"), FieldType::Money);
    held.addFieldDef(QStringLiteral("NOTINQUERY"), FieldType::Integer);
    dm.QueryToClientDataSet(lines, held);
    ASSERT_EQ(held.recordCount(), 2);
    held.first();
    EXPECT_EQ(held.fieldByName(u"BM").asString(), QStringLiteral("A1"));
    EXPECT_EQ(held.fieldByName(u"ZL").asMoney(), Money::fromYuan(2));
    // The query has no such column, so nothing is copied into the field and it reads as 0.
    EXPECT_EQ(held.fieldByName(u"NOTINQUERY").asInteger(), 0);
    held.next();
    EXPECT_TRUE(held.fieldByName(u"ZL").isNull()) << "nulls stay null";
    EXPECT_TRUE(lines.eof());

    // Back into an empty cached query: its new-row event runs first, calculated fields are skipped.
    Query target(dm.ADOConnection1);
    // No row has CFID -1, so the query opens empty but with the table's columns, ready to take new
    // rows.
    target.setSql(QStringLiteral("SELECT * FROM MZ_CF WHERE CFID=-1"));
    target.setCachedUpdates(true);
    target.addCalculatedField(QStringLiteral("NOTINQUERY"), FieldType::Integer); // never written
    target.onNewRecord = [](DataSet &d) { d.fieldByName(u"CFID").setInteger(9); };
    target.open();
    dm.ClientDataSetToQuery(held, target);
    ASSERT_EQ(target.recordCount(), 2);
    target.first();
    EXPECT_EQ(target.fieldByName(u"CFID").asInteger(), 9);
    EXPECT_EQ(target.fieldByName(u"BM").asString(), QStringLiteral("A1"));
    EXPECT_TRUE(target.fieldByName(u"NOTINQUERY").isNull());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM MZ_CF WHERE CFID=9")).toInt(), 0)
        << "a cached query writes nothing until applied";
}

// The last argument picks the format: true for money, false for a date. MISSING is passed over
// without an error, and "rq" finds RQ because case is ignored.
TEST(DisplayFormats, MoneyAndDateByName)
{
    TestDatabase db;
    TDM dm;
    Query q(dm.ADOConnection1);
    q.setSql(QStringLiteral("SELECT 1234.5 AS FY, '2026-12-21 08:00:00' AS RQ"));
    q.open();
    // SQLite hands the date over as text, so the type has to be set before the date format can
    // apply.
    q.setFieldType(QStringLiteral("RQ"), FieldType::DateTime);
    SetDisplayFormats(q, {QStringLiteral("FY"), QStringLiteral("MISSING")}, true);
    SetDisplayFormats(q, {QStringLiteral("rq")}, false);
    EXPECT_EQ(q.fieldByName(u"FY").displayText(), QStringLiteral("1,234.50"));
    EXPECT_EQ(q.fieldByName(u"RQ").displayText(), QStringLiteral("2026.12.21"));
}

// Codes 09 and T9 are the highest of their tables, and both end up in the new item 90001.
TEST(OtherFeeItem, CreatedOnceWithTheLastCodes)
{
    TestDatabase db;
    TDM dm;
    db.exec(QStringLiteral("INSERT INTO ZD_FYLB(BM,MC,STATE) VALUES('01','西药费',100),('09','其他费',100)"));
    db.exec(QStringLiteral("INSERT INTO ZD_TJXM(BM,MC,STATE) VALUES('T1','药品',100),('T9','其他',100)"));
    dm.EnsureOtherFeeItem();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC||'/'||FYLB||'/'||TJLB||'/'||STATE FROM ZD_YP WHERE BM='90001'")).toString(),
              QStringLiteral("其他费/09/T9/0"));
    // Renamed between the two calls, so a second call that rewrote the item would bring the old
    // name back.
    db.exec(QStringLiteral("UPDATE ZD_YP SET MC='改过' WHERE BM='90001'"));
    dm.EnsureOtherFeeItem();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM ZD_YP WHERE BM='90001'")).toString(), QStringLiteral("改过"));
}
