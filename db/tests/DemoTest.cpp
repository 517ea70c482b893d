// The demo clinic: enough believable, consistent data for a first run.
#include "Password.h"
#include "TestDatabase.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Checks the demo rows with SQL against one database that all the tests share. SetUpTestSuite
// makes it before the first test, with the demo option on and a known password, and
// TearDownTestSuite deletes it after the last. The tests only read, through count and scalar, so
// their order does not matter. Many checks count the rows that break a rule and expect 0, which
// covers the whole table in one query.
class Demo : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TestDatabase::Options o;
        o.demo = true;
        o.password = "demo-pw";
        db = new TestDatabase(o);
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    // A failing statement throws from scalar, so a mistyped query does not pass as a count of 0.
    static int count(const QString &sql) { return db->scalar(sql).toInt(); }
    static TestDatabase *db;
};
TestDatabase *Demo::db = nullptr;

TEST_F(Demo, HasTwoHundredChargeItemsFiledUnderExistingItems)
{
    EXPECT_GE(count("SELECT count(*) FROM ZD_YP"), 200);
    EXPECT_EQ(count("SELECT count(*) FROM ZD_YP WHERE FYLB NOT IN (SELECT BM FROM ZD_FYLB)"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM ZD_YP WHERE TJLB NOT IN (SELECT BM FROM ZD_TJXM)"), 0);
    // Needed beside the two checks above: NULL NOT IN (...) is NULL in SQL, not true, so they pass
    // over rows without a category.
    EXPECT_EQ(count("SELECT count(*) FROM ZD_YP WHERE FYLB IS NULL OR TJLB IS NULL"), 0);
    EXPECT_GE(count("SELECT count(*) FROM ZD_FYLB"), 5);
    EXPECT_GE(count("SELECT count(*) FROM ZD_TJXM"), 3);
    // The rounding item is left to the charging window, which makes it when it needs it.
    EXPECT_EQ(count("SELECT count(*) FROM ZD_YP WHERE BM='90001'"), 0);
    // Every invoice item is used, and every item has a believable price in whole fen.
    EXPECT_EQ(count("SELECT count(*) FROM ZD_FYLB WHERE BM NOT IN (SELECT FYLB FROM ZD_YP)"), 0);
    // The tolerance absorbs binary rounding: 12.34 * 100 lies within 1e-6 of 1234 and passes,
    // while 12.345 gives 1234.5, which is 0.5 from a whole number and is counted.
    EXPECT_EQ(count("SELECT count(*) FROM ZD_YP WHERE NOT (DJ > 0 AND DJ < 5000 "
                    "AND abs(DJ * 100 - round(DJ * 100)) < 1e-6 AND JJ >= 0 AND JJ <= DJ)"),
              0);
}

TEST_F(Demo, ItemsHaveUpperCaseMnemonicsUnitsAndNames)
{
    const QRegularExpression mnemonic("^[A-Z0-9]+$");
    // Unanchored, so one Chinese character anywhere in the name is enough; the mnemonic pattern
    // must match the whole text.
    const QRegularExpression chinese("[\\x{4e00}-\\x{9fff}]");
    const int items = count("SELECT count(*) FROM ZD_YP");
    for (int i = 0; i < items; ++i) {
        const QVariantList at{i};
        // Ordering by BM makes the offset meaningful: each i picks a different row, and the trace
        // then names the item that fails.
        const QString bm = db->scalar("SELECT BM FROM ZD_YP ORDER BY BM LIMIT 1 OFFSET ?", at).toString();
        SCOPED_TRACE(bm.toStdString());
        const QString zjf = db->scalar("SELECT ZJF FROM ZD_YP WHERE BM=?", {bm}).toString();
        const QString mc = db->scalar("SELECT MC FROM ZD_YP WHERE BM=?", {bm}).toString();
        EXPECT_TRUE(mnemonic.match(zjf).hasMatch()) << zjf.toStdString();
        EXPECT_TRUE(chinese.match(mc).hasMatch()) << mc.toStdString();
        EXPECT_FALSE(db->scalar("SELECT DW FROM ZD_YP WHERE BM=?", {bm}).toString().isEmpty());
    }
    // DISTINCT skips NULL and merges repeats, so equality means that each item has a name of its
    // own.
    EXPECT_EQ(count("SELECT count(DISTINCT MC) FROM ZD_YP"), items);
}

TEST_F(Demo, StockStartsWithSomeGoodsAtOrBelowTheirMinimum)
{
    EXPECT_GE(count("SELECT count(*) FROM STOREQTY"), 50);
    EXPECT_EQ(count("SELECT count(*) FROM STOREQTY WHERE GOODSID NOT IN (SELECT BM FROM ZD_YP)"), 0);
    // Rounding to four places lets a quantity such as 10.00000001 count as 10, and so as being at
    // a minimum of 10.
    const int low = count("SELECT count(*) FROM STOREQTY s JOIN ZD_YP y ON y.BM = s.GOODSID "
                          "WHERE round(s.QTY, 4) <= y.ZDKC");
    EXPECT_GE(low, 1);
    // The halving is integer division: with 51 stock rows the limit is 25, so at most 24 may be
    // low.
    EXPECT_LT(low, count("SELECT count(*) FROM STOREQTY") / 2);
}

TEST_F(Demo, StaffSignInWithTheInitialPassword)
{
    EXPECT_GE(count("SELECT count(*) FROM ZD_RY WHERE DH='医生'"), 3);
    EXPECT_GE(count("SELECT count(*) FROM ZD_RY WHERE DH='收费员'"), 2);
    // Counts the whole table, so the loop below checks every operator's password, whatever the DH
    // value.
    const int staff = count("SELECT count(*) FROM ZD_RY");
    EXPECT_LE(staff, 12);
    for (int i = 0; i < staff; ++i) {
        const QString bm =
            db->scalar("SELECT BM FROM ZD_RY ORDER BY BM LIMIT 1 OFFSET ?", {i}).toString();
        SCOPED_TRACE(bm.toStdString());
        const QString kl = db->scalar("SELECT KL FROM ZD_RY WHERE BM=?", {bm}).toString();
        EXPECT_TRUE(IsStoredPasswordForm(kl));
        EXPECT_TRUE(VerifyPassword("demo-pw", kl));
    }
    // Cashiers may charge, doctors sign in for nothing but their own report.
    EXPECT_EQ(count("SELECT count(*) FROM ZD_RY WHERE DH='收费员' AND (QXRIGHT & 1) = 0"), 0);
}

TEST_F(Demo, ContractUnitsHaveDiscountsOnExistingInvoiceItems)
{
    const int units = count("SELECT count(*) FROM MZ_HTDW");
    EXPECT_GE(units, 3);
    EXPECT_LE(units, 4);
    // Together with the next check this shows that each unit has a discount: as many different
    // dwid values as units, and none of them unknown.
    EXPECT_EQ(count("SELECT count(DISTINCT dwid) FROM MZ_DWZK"), units);
    EXPECT_EQ(count("SELECT count(*) FROM MZ_DWZK WHERE dwid NOT IN (SELECT id FROM MZ_HTDW)"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM MZ_DWZK WHERE fylb NOT IN (SELECT BM FROM ZD_FYLB)"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM MZ_DWZK WHERE NOT (zk > 0 AND zk <= 100)"), 0);
    EXPECT_GE(count("SELECT count(*) FROM GOODSSUPP WHERE CLOSED = 1"), 3);
}

TEST_F(Demo, LeavesTheBusinessTablesEmpty)
{
    // A table name cannot be a bound parameter, so it is put into the SQL text.
    for (const char *table : {"MZ_SF", "MZ_CF", "MZ_FY", "INMSTORE", "INDSTORE", "OUTMSTORE",
                              "OUTDSTORE", "PDSTORE"})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1").arg(table)), 0) << table;
}

} // namespace
