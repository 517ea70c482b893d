// Confirming a voucher into the stock: only an open voucher is posted, in one transaction with
// the check of its state (a confirmation killed at random points, and two workstations
// confirming at once, are cases of the crash test under tests/crash).
#include "ReceiptVoucherWindow.h"

#include "ChargingDataModule.h"
#include "InventoryDataModule.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// What a posting can change, read back in one go: the state on the voucher's header, and the stock
// and cost of one goods code.
struct Posted
{
    QVariant state;
    double stock;
    double cost;
};

class VoucherConfirmTest : public ::testing::Test
{
protected:
    Posted posted(const QString &header, const QString &number, const QString &code)
    {
        // A table name cannot be bound as a parameter, so the header table is put into the text
        // with arg(), while the number and the goods code are bound.
        return {db.scalar(QStringLiteral("SELECT STATE FROM %1 WHERE DH=?").arg(header), {number}),
                db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {code}).toDouble(),
                db.scalar(QStringLiteral("SELECT JJ FROM ZD_YP WHERE BM=?"), {code}).toDouble()};
    }

    // Members are built in this order and destroyed in reverse, so the database is there before
    // the data modules and outlasts them. GoogleTest makes a new fixture object for each test.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
};

} // namespace

TEST_F(VoucherConfirmTest, OnlyAnOpenVoucherIsPostedAndMarkedConfirmed)
{
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DJ, JJ) VALUES ('G1', '甲药', 5, 2)"));
    db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('G1', 30)"));
    db.exec(QStringLiteral("INSERT INTO INMSTORE (DH, STATE) VALUES ('R-OPEN', 0), ('R-DONE', 1)"));
    db.exec(QStringLiteral("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES ('R-OPEN', 'G1', 10, 3), "
                           "('R-DONE', 'G1', 10, 3)"));
    db.exec(QStringLiteral("INSERT INTO OUTMSTORE (DH, STATE) VALUES ('C-OPEN', 0)"));
    db.exec(QStringLiteral("INSERT INTO OUTDSTORE (DH, GOODSID, QTY) VALUES ('C-OPEN', 'G1', 4)"));
    // A count sheet is open while none of its lines is confirmed.
    db.exec(QStringLiteral("INSERT INTO PDSTORE (DH, GOODSID, SJQTY, STATE) VALUES ('P-OPEN', 'G1', 50, 0), "
                           "('P-DONE', 'G1', 7, 1), ('P-PART', 'G1', 8, 0), ('P-PART', 'G1', 9, 1)"));

    struct Case
    {
        const char *number;
        TPostKind kind;
        ConfirmOutcome result;
        double stock, cost; // G1 afterwards
    };
    // The rows run in order on one database, so the expected stock and cost carry over from row to
    // row. The receipt gives (30 * 2 + 10 * 3) / 40 = 2.25, the issue takes 40 to 36 and leaves
    // the cost alone, and the count sets the stock to the counted 50 instead of adding it.
    const Case cases[] = {
        {"R-DONE", psReceipt, ConfirmOutcome::NotOpen, 30, 2},
        {"R-NONE", psReceipt, ConfirmOutcome::NotOpen, 30, 2},
        {"R-OPEN", psReceipt, ConfirmOutcome::Posted, 40, 2.25}, // 10 at 3.00 into 30 at 2.00
        {"R-OPEN", psReceipt, ConfirmOutcome::NotOpen, 40, 2.25},
        {"C-OPEN", psIssue, ConfirmOutcome::Posted, 36, 2.25},
        {"C-OPEN", psIssue, ConfirmOutcome::NotOpen, 36, 2.25},
        {"R-OPEN", psIssue, ConfirmOutcome::NotOpen, 36, 2.25}, // another kind's table
        {"P-DONE", psCount, ConfirmOutcome::NotOpen, 36, 2.25},
        {"P-PART", psCount, ConfirmOutcome::NotOpen, 36, 2.25},
        {"P-OPEN", psCount, ConfirmOutcome::Posted, 50, 2.25},
        {"P-OPEN", psCount, ConfirmOutcome::NotOpen, 50, 2.25},
        {"R-DONE", psCharge, ConfirmOutcome::Failed, 50, 2.25}, // no voucher kind
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.number) + " kind " + std::to_string(int(c.kind)));
        EXPECT_EQ(dmjxc.PostIfOpen(QLatin1String(c.number), c.kind), c.result);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID='G1'")).toDouble(), c.stock);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT JJ FROM ZD_YP WHERE BM='G1'")).toDouble(), c.cost);
        // Whatever the outcome, the call has to end its own transaction, or the next row would
        // start inside it.
        EXPECT_FALSE(dmjxc.ADOConnection1.inTransaction());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(STATE) FROM PDSTORE WHERE DH='P-OPEN'")).toString(), "1");

    // A posting that fails leaves the voucher open and everything as it was.
    db.exec(QStringLiteral("INSERT INTO INMSTORE (DH, STATE) VALUES ('R-LATE', 0)"));
    // If G1 were posted, its cost would move to (50 * 2.25 + 10 * 9) / 60 = 3.375, so an unchanged
    // 2.25 shows that nothing was kept. G9 has no stock row yet.
    db.exec(QStringLiteral("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES ('R-LATE', 'G1', 10, 9), "
                           "('R-LATE', 'G9', 1, 1)"));
    // The trigger stops updates of STOREQTY but not inserts, so a stock row for G9 can still be
    // made before the posting fails.
    db.exec(QStringLiteral("CREATE TRIGGER StockLocked BEFORE UPDATE ON STOREQTY BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    EXPECT_EQ(dmjxc.PostIfOpen(QStringLiteral("R-LATE"), psReceipt), ConfirmOutcome::Failed);
    const Posted late = posted(QStringLiteral("INMSTORE"), QStringLiteral("R-LATE"), QStringLiteral("G1"));
    EXPECT_EQ(late.state.toInt(), 0);
    EXPECT_EQ(late.stock, 50);
    EXPECT_EQ(late.cost, 2.25);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM STOREQTY WHERE GOODSID='G9'")).toInt(), 0)
        << "the stock row made for the posting is gone with it";
}
