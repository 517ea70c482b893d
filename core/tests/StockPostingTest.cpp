// Stock posting: issues, receipts with their moving-average cost, counts, charges and refunds,
// each all or nothing.
#include "ChargingDataModule.h"
#include "InventoryDataModule.h"
#include "TestDatabase.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Qty = std::optional<double>;

class StockPosting : public ::testing::Test
{
protected:
    // Without a cost, JJ is written as NULL rather than 0, which is how a receipt case starts with
    // no previous cost.
    void goods(const QString &code, std::optional<double> cost = std::nullopt)
    {
        db.exec(QStringLiteral("INSERT INTO ZD_YP(BM,MC,DJ,JJ) VALUES(?,?,9,?)"),
                {code, code, cost ? QVariant(*cost) : QVariant()});
    }
    // An empty qty still inserts a row, holding NULL; for goods without a row, don't call this at
    // all.
    void stockRow(const QString &code, std::optional<double> qty)
    {
        db.exec(QStringLiteral("INSERT INTO STOREQTY(GOODSID,QTY) VALUES(?,?)"), {code, qty ? QVariant(*qty) : QVariant()});
    }
    // The stock of code: no value without a row, a null QVariant inside for an empty quantity.
    std::optional<QVariant> stock(const QString &code)
    {
        // Counts first, so that a missing row is not mistaken for a row whose quantity is NULL.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM STOREQTY WHERE GOODSID=?"), {code}).toInt() == 0)
            return std::nullopt;
        return db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {code});
    }
    double qty(const QString &code)
    {
        const auto s = stock(code);
        // EXPECT rather than ASSERT, because ASSERT macros need a function returning void. The
        // test therefore runs on after a failure: a missing row yields -999999, and a NULL
        // quantity yields 0 with the failure already recorded.
        EXPECT_TRUE(s && !s->isNull()) << code.toStdString();
        return s ? s->toDouble() : -999999;
    }
    QVariant cost(const QString &code) { return db.scalar(QStringLiteral("SELECT JJ FROM ZD_YP WHERE BM=?"), {code}); }
    // A table name cannot be bound as a parameter, so it is pasted into the statement; pass
    // literals only.
    int rows(const char *table) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); }

    // Members are built in this order and destroyed in reverse, so the database exists before both
    // data modules and outlives them.
    TestDatabase db;
    TDM dm;
    TDMjxc jxc;
};

QVariant value(Qty q) { return q ? QVariant(*q) : QVariant(); }

TEST_F(StockPosting, IssueTakesTheSumOfEachGoodsLinesOff)
{
    stockRow(QStringLiteral("A"), 10);
    stockRow(QStringLiteral("E"), 1);
    db.exec(QStringLiteral("INSERT INTO OUTMSTORE(DH,STATE) VALUES('CK1',0),('CK2',0)"));
    struct Line { const char *goods; Qty qty; };
    const Line lines[] = {
        {"A", 3}, {"a", 2.25}, // one goods on two lines, spelt two ways
        {"B", 4},              // no stock row yet; more than on hand
        {"C", std::nullopt},   // no quantity: moves nothing
        {nullptr, 1},          // no goods
    };
    for (const Line &l : lines)
        db.exec(QStringLiteral("INSERT INTO OUTDSTORE(DH,GOODSID,QTY) VALUES('CK1',?,?)"),
                {l.goods ? QVariant(QString::fromLatin1(l.goods)) : QVariant(), value(l.qty)});
    db.exec(QStringLiteral("INSERT INTO OUTDSTORE(DH,GOODSID,QTY) VALUES('CK2','E',1)"));

    EXPECT_TRUE(jxc.PostStock(QStringLiteral("CK1"), psIssue));
    // The two spellings add up to 3 + 2.25 = 5.25, and 10 - 5.25 = 4.75.
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("A")), 4.75);
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("B")), -4);
    // qty() also demands a row with a number in it, so a line without quantity still creates a
    // stock row, at 0.
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("C")), 0);
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("E")), 1) << "another voucher's lines";
    // A, B, C and E: the spelling "a" gets no row of its own, and neither does the line without
    // goods.
    EXPECT_EQ(rows("STOREQTY"), 4) << "one row per goods";
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT STATE FROM OUTMSTORE WHERE DH='CK1'")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT STATE FROM OUTMSTORE WHERE DH='CK2'")).toInt(), 0);

    // Posting again moves the stock again.
    EXPECT_TRUE(jxc.PostStock(QStringLiteral("CK1"), psIssue));
    // 4.75 - 5.25 = -0.5. STATE is already 1 here and does not stop the second posting, so
    // preventing a repeat is up to the caller.
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("A")), -0.5);
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("B")), -8);
}

struct ReceiptCase
{
    const char *what;
    std::optional<double> stock; // no value: no stock row
    std::optional<double> cost;  // ZD_YP.JJ before
    std::vector<std::pair<Qty, Qty>> lines; // quantity, price
    double stockAfter;
    std::optional<double> costAfter;
    bool emptyStockRow = false; // a stock row whose quantity is empty
};

// The new cost is (stock * old cost + sum of quantity * price) / (stock + sum of quantity), so (30
// * 2.00 + 10 * 3.00) / 40 = 2.25. With no positive stock or no old cost, only the lines count:
// (10 * 3.00 + 30 * 1.00) / 40 = 1.50. The result is rounded to two decimals with ties to even:
// 0.025 gives 0.02 and 0.035 gives 0.04.
TEST_F(StockPosting, ReceiptAddsTheLinesAndMovesTheCostToTheAverage)
{
    const ReceiptCase cases[] = {
        {"10 at 3.00 into 30 at 2.00", 30, 2.00, {{10, 3.00}}, 40, 2.25},
        {"one goods on two lines", 30, 2.00, {{4, 3.00}, {6, 3.00}}, 40, 2.25},
        {"first receipt: no stock row", std::nullopt, 5.00, {{10, 3.00}}, 10, 3.00},
        {"negative stock: the lines' own price", -5, 2.00, {{10, 3.00}}, 5, 3.00},
        {"no stock: the lines' weighted price", 0, 2.00, {{10, 3.00}, {30, 1.00}}, 40, 1.50},
        {"no previous cost", 30, std::nullopt, {{10, 3.00}, {30, 1.00}}, 70, 1.50},
        {"a line without quantity moves nothing", 30, 2.00, {{std::nullopt, 9.00}, {10, 3.00}}, 40, 2.25},
        {"a line without price: stock moves, cost stays", 30, 2.00, {{10, std::nullopt}}, 40, 2.00},
        {"zero denominator: cost stays", 10, 2.00, {{-10, 3.00}}, 0, 2.00},
        {"no quantity at all: cost stays empty", 30, std::nullopt, {{std::nullopt, 3.00}}, 30, std::nullopt},
        {"two decimals, ties to even down", 1, 0.02, {{1, 0.03}}, 2, 0.02},
        {"two decimals, ties to even up", 1, 0.03, {{1, 0.04}}, 2, 0.04},
        {"an empty stock counts as none", std::nullopt, 2.00, {{2, 1.25}}, 2, 1.25, true},
    };
    int n = 0;
    for (const ReceiptCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Own goods and an own voucher per case, since all cases share one database. The increment
        // must stay ahead of the next line, which reuses n: G1 goes with RK1.
        const QString code = QStringLiteral("G%1").arg(++n);
        const QString number = QStringLiteral("RK%1").arg(n);
        goods(code, c.cost);
        // With emptyStockRow set, c.stock has no value and the row is inserted with NULL.
        if (c.stock || c.emptyStockRow)
            stockRow(code, c.stock);
        db.exec(QStringLiteral("INSERT INTO INMSTORE(DH,STATE) VALUES(?,0)"), {number});
        for (const auto &[q, p] : c.lines)
            db.exec(QStringLiteral("INSERT INTO INDSTORE(DH,GOODSID,QTY,PRICE) VALUES(?,?,?,?)"), {number, code, value(q), value(p)});

        EXPECT_TRUE(jxc.PostStock(number, psReceipt));
        EXPECT_DOUBLE_EQ(qty(code), c.stockAfter);
        const QVariant after = cost(code);
        // Compared separately because a null QVariant converts to 0, which would hide the
        // difference between an empty cost and a cost of zero.
        EXPECT_EQ(after.isNull(), !c.costAfter.has_value());
        if (c.costAfter) {
            EXPECT_DOUBLE_EQ(after.toDouble(), *c.costAfter);
        }
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT STATE FROM INMSTORE WHERE DH=?"), {number}).toInt(), 1);
    }
}

// A count replaces the stock instead of adding to it: A ends at 3 + 4.5 = 7.5 whatever the 10
// before it.
TEST_F(StockPosting, CountSetsTheSumOfTheCountedQuantities)
{
    stockRow(QStringLiteral("A"), 10);
    stockRow(QStringLiteral("B"), 5);
    stockRow(QStringLiteral("E"), 8);
    struct Line { const char *sheet; const char *goods; Qty counted; };
    const Line lines[] = {
        {"PD1", "A", 3}, {"PD1", "A", 4.5}, // one goods counted in two places
        {"PD1", "B", std::nullopt},         // not counted: keeps its stock
        {"PD1", "C", 2},                    // no stock row yet
        {"PD1", "D", std::nullopt},         // neither row nor count
        {"PD2", "E", 1},                    // another sheet
    };
    for (const Line &l : lines)
        db.exec(QStringLiteral("INSERT INTO PDSTORE(DH,GOODSID,DNQTY,SJQTY,STATE) VALUES(?,?,0,?,0)"),
                {QString::fromLatin1(l.sheet), QString::fromLatin1(l.goods), value(l.counted)});

    EXPECT_TRUE(jxc.PostStock(QStringLiteral("PD1"), psCount));
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("A")), 7.5);
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("B")), 5);
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("C")), 2);
    // An uncounted goods without a stock row still gets one, at 0, whereas B keeps the 5 it had.
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("D")), 0);
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("E")), 8);
    // The state of a count is kept on its lines, and the uncounted lines of PD1 are marked along
    // with the others.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PDSTORE WHERE DH='PD1' AND STATE=1")).toInt(), 5);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT STATE FROM PDSTORE WHERE DH='PD2'")).toInt(), 0);
}

TEST_F(StockPosting, ChargeTakesWholeQuantitiesAndItsRefundPutsThemBack)
{
    stockRow(QStringLiteral("A"), 10);
    stockRow(QStringLiteral("C"), 1);
    struct Line { const char *goods; Qty zl; };
    const Line lines[] = {
        {"A", 0.5},          // takes 0
        {"B", 1.5},          // takes 2; no stock row yet
        {"C", 2.5},          // takes 2
        {"A", 3.5},          // takes 4
        {"90001", 0.4},      // the rounding line posts like any other
        {"D", std::nullopt}, // no quantity
    };
    for (const Line &l : lines)
        db.exec(QStringLiteral("INSERT INTO MZ_CF(CFID,SFID,BM,ZL) VALUES(1,'202612210001',?,?)"),
                {QString::fromLatin1(l.goods), value(l.zl)});
    // Another charge of the same goods; if its line were posted too, A would end at 5 instead of
    // 6.
    db.exec(QStringLiteral("INSERT INTO MZ_CF(CFID,SFID,BM,ZL) VALUES(2,'202612210002','A',1)"));

    struct Expect { const char *goods; double qty; };
    const auto check = [&](std::initializer_list<Expect> expected) {
        for (const Expect &e : expected)
            EXPECT_DOUBLE_EQ(qty(QString::fromLatin1(e.goods)), e.qty) << e.goods;
    };

    EXPECT_TRUE(jxc.PostStock(QStringLiteral("202612210001"), psCharge));
    // A is 10 - 0 - 4 = 6. The lines for 90001 and D take nothing, yet leave rows at 0.
    check({{"A", 6}, {"B", -2}, {"C", -1}, {"90001", 0}, {"D", 0}});

    // The refund reads the same MZ_CF lines under the same number and must round them as the
    // charge did, or A would not return to exactly 10.
    EXPECT_TRUE(jxc.PostStock(QStringLiteral("202612210001"), psRefund));
    check({{"A", 10}, {"B", 0}, {"C", 1}, {"90001", 0}, {"D", 0}});

    // A refund creates no stock row.
    db.exec(QStringLiteral("DELETE FROM STOREQTY WHERE GOODSID IN ('B','90001','D')"));
    EXPECT_TRUE(jxc.PostStock(QStringLiteral("202612210001"), psRefund));
    // A second refund adds again: 10 + 4 = 14 and 1 + 2 = 3. Goods without a row are skipped, and
    // the posting still succeeds.
    check({{"A", 14}, {"C", 3}});
    EXPECT_EQ(rows("STOREQTY"), 2);
}

TEST_F(StockPosting, AFailureInTheMiddleLeavesEveryTableAsItWas)
{
    goods(QStringLiteral("A"), 2.00);
    stockRow(QStringLiteral("A"), 30);
    db.exec(QStringLiteral("INSERT INTO INMSTORE(DH,STATE) VALUES('RK1',0)"));
    db.exec(QStringLiteral("INSERT INTO INDSTORE(DH,GOODSID,QTY,PRICE) VALUES('RK1','A',10,3),('RK1','NEW',1,1)"));
    // The voucher's state is the last write: stock and cost have changed when it fails.
    db.exec(QStringLiteral("CREATE TRIGGER header_locked BEFORE UPDATE ON INMSTORE BEGIN SELECT RAISE(ABORT, 'locked'); END"));

    EXPECT_FALSE(jxc.PostStock(QStringLiteral("RK1"), psReceipt));
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("A")), 30);
    EXPECT_DOUBLE_EQ(cost(QStringLiteral("A")).toDouble(), 2.00);
    EXPECT_FALSE(stock(QStringLiteral("NEW"))) << "no row created";
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT STATE FROM INMSTORE WHERE DH='RK1'")).toInt(), 0);
    // The failed posting must also end its transaction, as the retry below runs on the same
    // connection.
    EXPECT_FALSE(jxc.ADOConnection1.inTransaction());

    // Once the fault is gone the voucher posts.
    db.exec(QStringLiteral("DROP TRIGGER header_locked"));
    EXPECT_TRUE(jxc.PostStock(QStringLiteral("RK1"), psReceipt));
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("A")), 40);
    // (30 * 2.00 + 10 * 3.00) / 40 = 2.25 comes out only if the failed attempt left both stock and
    // cost untouched.
    EXPECT_DOUBLE_EQ(cost(QStringLiteral("A")).toDouble(), 2.25);

    // A charge whose second line fails undoes its first line and the row it created.
    db.exec(QStringLiteral("INSERT INTO MZ_CF(CFID,SFID,BM,ZL) VALUES(1,'S1','FRESH',1),(1,'S1','A',1)"));
    // The WHEN clause limits the fault to A's row, so the stock of FRESH can still be written
    // before the failure.
    db.exec(QStringLiteral("CREATE TRIGGER a_locked BEFORE UPDATE ON STOREQTY WHEN OLD.GOODSID='A' "
                           "BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    EXPECT_FALSE(jxc.PostStock(QStringLiteral("S1"), psCharge));
    EXPECT_FALSE(stock(QStringLiteral("FRESH")));
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("A")), 40);
}

TEST_F(StockPosting, NothingToPost)
{
    stockRow(QStringLiteral("A"), 3);
    db.exec(QStringLiteral("INSERT INTO OUTMSTORE(DH,STATE) VALUES('CK9',0)"));
    // A voucher without lines is only marked confirmed; an unknown kind changes nothing.
    EXPECT_TRUE(jxc.PostStock(QStringLiteral("CK9"), psIssue));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT STATE FROM OUTMSTORE WHERE DH='CK9'")).toInt(), 1);
    // A kind outside the enumeration reports success, so a true result does not prove that
    // anything was posted.
    EXPECT_TRUE(jxc.PostStock(QStringLiteral("CK9"), static_cast<TPostKind>(7)));
    EXPECT_TRUE(jxc.PostStock(QStringLiteral("none"), psCharge));
    // The number is a value, never statement text.
    db.exec(QStringLiteral("INSERT INTO OUTDSTORE(DH,GOODSID,QTY) VALUES('CK9','A',1)"));
    // Pasted into the statement, this number would make the condition true for CK9's line as well,
    // and A would drop to 2.
    EXPECT_TRUE(jxc.PostStock(QStringLiteral("x' OR '1'='1"), psIssue));
    EXPECT_DOUBLE_EQ(qty(QStringLiteral("A")), 3);
}

} // namespace
