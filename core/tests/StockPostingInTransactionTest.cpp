// Stock posting inside the caller's transaction: a charge's stock moves with the charge's own
// writes, sees the lines written in the same transaction, and goes with their rollback.
#include "AppError.h"
#include "ChargingDataModule.h"
#include "InventoryDataModule.h"
#include "SharedProcedures.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Posts stock on the charging connection and reads the quantities back through the separate test
// database, which sees only what has been committed. The caller opens the transaction, writes the
// charge lines, calls PostStockIn and then commits or rolls back, so charge and stock stand or
// fall together. The start stock is 10 of A and 1 of C, with no row for B.
class StockPostingInTransaction : public ::testing::Test
{
protected:
    StockPostingInTransaction() : write(dm.ADOConnection1)
    {
        db.exec(QStringLiteral("INSERT INTO STOREQTY(GOODSID,QTY) VALUES('A',10),('C',1)"));
    }
    double qty(const char *code)
    {
        return db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {QString::fromLatin1(code)}).toDouble();
    }
    int stockRows() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM STOREQTY")).toInt(); }
    // Lines of charge S1 written on the charging connection.
    void writeLines()
    {
        // Quantities round to whole numbers with ties to even: 2.5 and 1.5 both become 2, and 0.5
        // becomes 0. The S2 line must not count for S1, so A goes from 10 to 8 and not to 7.
        ExecSql(write, QStringLiteral("INSERT INTO MZ_CF(CFID,SFID,BM,ZL) VALUES(1,'S1','A',2.5),(1,'S1','B',1.5),"
                                      "(1,'S1','C',0.5),(2,'S2','A',1)"));
    }

    TestDatabase db;
    TDM dm;
    TDMjxc jxc;
    // Declared after dm because it is built on dm's connection.
    Query write;
};

TEST_F(StockPostingInTransaction, TheChargeAndItsStockCommitTogether)
{
    dm.ADOConnection1.beginTransaction();
    writeLines();
    // The lines of this transaction count; the stock is not yet changed for anyone else.
    PostStockIn(dm.ADOConnection1, QStringLiteral("S1"), psCharge);
    EXPECT_DOUBLE_EQ(qty("A"), 10);
    dm.ADOConnection1.commit();
    EXPECT_DOUBLE_EQ(qty("A"), 8);
    EXPECT_DOUBLE_EQ(qty("B"), -2) << "a charge creates the missing stock row";
    EXPECT_DOUBLE_EQ(qty("C"), 1) << "0.5 rounds to 0";

    dm.ADOConnection1.beginTransaction();
    // The refund adds back the same rounded quantities: A goes from 8 to 10 and B from -2 to 0.
    PostStockIn(dm.ADOConnection1, QStringLiteral("S1"), psRefund);
    dm.ADOConnection1.commit();
    EXPECT_DOUBLE_EQ(qty("A"), 10);
    EXPECT_DOUBLE_EQ(qty("B"), 0);
}

TEST_F(StockPostingInTransaction, ARollbackTakesTheStockWithIt)
{
    dm.ADOConnection1.beginTransaction();
    writeLines();
    PostStockIn(dm.ADOConnection1, QStringLiteral("S1"), psCharge);
    dm.ADOConnection1.rollback();
    EXPECT_DOUBLE_EQ(qty("A"), 10);
    // Two rows mean that the one the charge created for B has gone too.
    EXPECT_EQ(stockRows(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_CF")).toInt(), 0);
}

TEST_F(StockPostingInTransaction, AFailingLineReachesTheCallerAndNothingStays)
{
    writeLines();
    // Lets only the update of C fail, so the error comes from a single line of the posting. The
    // caller still has to roll back, as PostStockIn leaves the transaction to it.
    db.exec(QStringLiteral("CREATE TRIGGER c_locked BEFORE UPDATE ON STOREQTY WHEN OLD.GOODSID='C' "
                           "BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    dm.ADOConnection1.beginTransaction();
    EXPECT_THROW(PostStockIn(dm.ADOConnection1, QStringLiteral("S1"), psRefund), AppError);
    dm.ADOConnection1.rollback();
    EXPECT_DOUBLE_EQ(qty("A"), 10);
}

// The first call fails for want of a transaction, the second for its kind alone, since psIssue is
// refused even inside one.
TEST_F(StockPostingInTransaction, RefusedOutsideATransactionAndForVouchers)
{
    writeLines();
    EXPECT_THROW(PostStockIn(dm.ADOConnection1, QStringLiteral("S1"), psRefund), AppError);
    dm.ADOConnection1.beginTransaction();
    EXPECT_THROW(PostStockIn(dm.ADOConnection1, QStringLiteral("S1"), psIssue), AppError);
    dm.ADOConnection1.rollback();
    EXPECT_DOUBLE_EQ(qty("A"), 10);
    EXPECT_DOUBLE_EQ(qty("C"), 1);
}

} // namespace
