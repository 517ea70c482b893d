// The refund window: the look-up by charge number, the void of a charged or settled charge with
// its stock put back once, the refusal of a second void (with or without amount rows), a void
// that fails leaving everything as it was, the charge shown being the one voided, and the keys.
#include "ActionRightCheck.h"
#include "ChargeRecords.h"

#include "ChargePricing.h"
#include "ChargingDataModule.h"
#include "Child.h"
#include "DBGrid.h"
#include "InventoryDataModule.h"
#include "RefundWindow.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kCharge = QStringLiteral("202403050001");
const QString kRefused = QStringLiteral("该收费发票不能做/退款作废处理!");

class RefundTest : public ::testing::Test
{
protected:
    RefundTest()
    {
        db.exec(QStringLiteral("DELETE FROM STOREQTY WHERE GOODSID IN ('1001','1002','2001')"));
        db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('1001', 100), ('1002', 50), ('2001', 7)"));
    }

    // A charge of two drugs: 2 x 1001 and 1.5 x 1002 (1.5 goes back as 2).
    ChargeRecord charge(const QString &sfid = kCharge, int state = 0)
    {
        ChargeRecord c;
        c.sfid = sfid;
        c.state = state;
        c.total = 39.70;
        c.amounts = {{"01", 39.70}};
        c.lines = {{"1001", 2, 12.50, 25.00, 12.50}, {"1002", 1.5, 9.80, 14.70, 9.80}};
        return c;
    }
    double stock(const char *code)
    {
        return db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {QString::fromLatin1(code)}).toDouble();
    }
    int chargeState(const QString &sfid = kCharge)
    {
        return db.scalar(QStringLiteral("SELECT STATE FROM MZ_SF WHERE SFID=?"), {sfid}).toInt();
    }
    QList<int> amountStates(const QString &sfid = kCharge)
    {
        QList<int> states;
        for (int i = 0;; ++i) {
            const QVariant v = db.scalar(QStringLiteral("SELECT STATE FROM MZ_FY WHERE SFID=? ORDER BY rowid LIMIT 1 OFFSET ?"),
                                         {sfid, i});
            if (!v.isValid())
                return states;
            states << v.toInt();
        }
    }

    void open()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    template <class T = QWidget> T *control(const char *name) const
    {
        return ::child<T>(window, QString::fromLatin1(name));
    }
    void lookUp(const QString &number)
    {
        control<QLineEdit>("bsSkinEdit2")->setText(number);
        control<QPushButton>("bsSkinButton1")->click();
    }
    void voidIt() { control<QPushButton>("bsSkinButton3")->click(); }
    DataSet &amounts() const { return gridRows(window, QStringLiteral("bsSkinDBGrid2")); }
    DataSet &lines() const { return gridRows(window, QStringLiteral("bsSkinDBGrid1")); }
    QStringList amountTexts() const
    {
        auto *grid = control<DBGrid>("bsSkinDBGrid2");
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 0).data().toString() + u' ' + grid->model()->index(r, 1).data().toString()
                       + u' ' + grid->model()->index(r, 2).data().toString();
        return out;
    }
    static void key(int k)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        QApplication::processEvents();
    }

    TestDatabase db{{.demo = true}};
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    TFrm_tk window;
};

TEST_F(RefundTest, LookUpShowsTheAmountsAndLinesOfTheNumberAsTyped)
{
    InsertCharge(db, charge());
    open();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("处方退款"));

    for (const char *blank : {"", "   "}) {
        lookUp(QString::fromLatin1(blank));
        EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("输入收费号才能退款！")}) << blank;
        EXPECT_FALSE(lines().isActive());
        messages.clearRecords();
    }

    lookUp(kCharge);
    EXPECT_EQ(amountTexts(), QStringList{QStringLiteral("西药费 39.70 收费")});
    ASSERT_EQ(lines().recordCount(), 2);
    auto *grid = control<DBGrid>("bsSkinDBGrid1");
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("阿莫西林胶囊"));
    EXPECT_EQ(grid->model()->index(1, 2).data().toString(), QStringLiteral("9.80"));
    EXPECT_EQ(grid->model()->index(1, 4).data().toString(), QStringLiteral("盒"));

    // Blanks around a number are part of it; an unknown number finds nothing, silently.
    for (const QString &other : {QStringLiteral(" ") + kCharge, QStringLiteral("202403059999")}) {
        lookUp(other);
        EXPECT_EQ(lines().recordCount(), 0) << other.toStdString();
        EXPECT_EQ(amounts().recordCount(), 0);
    }
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(RefundTest, AVoidSetsEveryStateToTwoAndReturnsTheStockOnce)
{
    ChargeRecord c = charge();
    c.amounts = {{"01", 25.00}, {"02", 14.70}};
    InsertCharge(db, c);
    open();
    lookUp(kCharge);
    voidIt();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("成功！!")});
    EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(chargeState(), 2);
    EXPECT_EQ(amountStates(), (QList<int>{2, 2}));
    EXPECT_DOUBLE_EQ(stock("1001"), 102);
    EXPECT_DOUBLE_EQ(stock("1002"), 52);
    // The look-up runs again: the amounts now read "作废".
    EXPECT_EQ(amountTexts(), (QStringList{QStringLiteral("西药费 25.00 作废"), QStringLiteral("中成药费 14.70 作废")}));

    // The same charge again is refused and returns nothing.
    messages.clearRecords();
    voidIt();
    EXPECT_EQ(messages.messageTexts(), QStringList{kRefused});
    EXPECT_DOUBLE_EQ(stock("1001"), 102);
    EXPECT_DOUBLE_EQ(stock("1002"), 52);
    EXPECT_FALSE(dm.ADOConnection1.inTransaction());
}

TEST_F(RefundTest, AChargeWithoutAmountRowsIsVoidedOnce)
{
    // All its amounts 0: the save wrote no amount rows.
    ChargeRecord c = charge();
    c.total = 0;
    c.amounts.clear();
    c.lines = {{"2001", 3, 0, 0, 0}};
    InsertCharge(db, c);
    open();
    lookUp(kCharge);
    EXPECT_EQ(amounts().recordCount(), 0);
    voidIt();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("成功！!")});
    EXPECT_EQ(chargeState(), 2);
    EXPECT_DOUBLE_EQ(stock("2001"), 10);

    messages.clearRecords();
    voidIt();
    EXPECT_EQ(messages.messageTexts(), QStringList{kRefused});
    EXPECT_DOUBLE_EQ(stock("2001"), 10) << "the stock came back once";
    EXPECT_EQ(chargeState(), 2);
}

TEST_F(RefundTest, ASettledChargeIsVoidedToo)
{
    InsertCharge(db, charge(kCharge, 1));
    open();
    lookUp(kCharge);
    // The settlement marks the charge row only: its amounts still read "收费".
    EXPECT_EQ(amountTexts(), QStringList{QStringLiteral("西药费 39.70 收费")});
    voidIt();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("成功！!")});
    EXPECT_EQ(chargeState(), 2);
    EXPECT_EQ(amountStates(), QList<int>{2});
    EXPECT_DOUBLE_EQ(stock("1001"), 102);
}

TEST_F(RefundTest, TheVoidActsOnTheChargeShownAndNeedsALookUpWithLines)
{
    InsertCharge(db, charge());
    InsertCharge(db, charge(QStringLiteral("202403050002")));
    ChargeRecord bare = charge(QStringLiteral("202403050003"));
    bare.lines.clear();
    InsertCharge(db, bare);
    open();

    // Without a look-up, or for a charge without lines, nothing happens.
    voidIt();
    lookUp(QStringLiteral("202403050003"));
    voidIt();
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(chargeState(QStringLiteral("202403050003")), 0);

    // The edit changed after the look-up: the charge shown is voided.
    lookUp(kCharge);
    control<QLineEdit>("bsSkinEdit2")->setText(QStringLiteral("202403050002"));
    voidIt();
    EXPECT_EQ(chargeState(kCharge), 2);
    EXPECT_EQ(chargeState(QStringLiteral("202403050002")), 0);
    EXPECT_EQ(amountTexts(), QStringList{QStringLiteral("西药费 39.70 作废")});
}

TEST_F(RefundTest, AFailedVoidLeavesEverythingAsItWasAndSaysWhy)
{
    InsertCharge(db, charge());
    // The stock of the second line cannot be written: the amounts, the charge row and the
    // first line's stock were already changed in the transaction.
    db.exec(QStringLiteral("CREATE TRIGGER stock_locked BEFORE UPDATE ON STOREQTY WHEN OLD.GOODSID='1002' "
                           "BEGIN SELECT RAISE(ABORT, 'stock locked'); END"));
    open();
    lookUp(kCharge);
    voidIt();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messageTexts().join(u'\n').toStdString();
    ASSERT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(messages.errorBoxes()[0].contains(QStringLiteral("stock locked")));
    EXPECT_EQ(chargeState(), 0);
    EXPECT_EQ(amountStates(), QList<int>{0});
    EXPECT_DOUBLE_EQ(stock("1001"), 100);
    EXPECT_DOUBLE_EQ(stock("1002"), 50);
    EXPECT_FALSE(dm.ADOConnection1.inTransaction());
    EXPECT_EQ(amountTexts(), QStringList{QStringLiteral("西药费 39.70 收费")});

    // Once the fault is gone the void goes through, once.
    db.exec(QStringLiteral("DROP TRIGGER stock_locked"));
    messages.clearRecords();
    voidIt();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("成功！!")});
    EXPECT_DOUBLE_EQ(stock("1001"), 102);
    EXPECT_DOUBLE_EQ(stock("1002"), 52);
}

TEST(VoidCharge, OutcomesByTheChargeRow)
{
    TestDatabase db{{.demo = true}};
    TDM dm;
    TDMjxc dmjxc;
    db.exec(QStringLiteral("DELETE FROM STOREQTY WHERE GOODSID='1001'"));
    db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('1001', 10)"));
    const struct
    {
        const char *what;
        int state;        // -1: no charge row
        VoidOutcome outcome;
        double stockAfter;
    } cases[] = {
        {"charged", 0, VoidOutcome::Voided, 11},
        {"settled", 1, VoidOutcome::Voided, 11},
        {"voided already", 2, VoidOutcome::Refused, 10},
        {"no charge row, lines left behind", -1, VoidOutcome::Refused, 10},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString sfid = QStringLiteral("S%1").arg(++n);
        db.exec(QStringLiteral("UPDATE STOREQTY SET QTY=10 WHERE GOODSID='1001'"));
        if (c.state >= 0)
            db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, STATE) VALUES (?, 1, ?)"), {sfid, c.state});
        db.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL) VALUES (1, ?, '1001', 1)"), {sfid});
        EXPECT_EQ(VoidCharge(dm.ADOConnection1, sfid), c.outcome);
        EXPECT_DOUBLE_EQ(db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID='1001'")).toDouble(),
                         c.stockAfter);
        EXPECT_FALSE(dm.ADOConnection1.inTransaction());
    }
}

TEST_F(RefundTest, AVoidedDepositStaysOutOfTheDepositSum)
{
    ChargeRecord deposit = charge();
    deposit.payment = QStringLiteral("押金");
    deposit.deposit = QStringLiteral("0");
    deposit.total = 100;
    InsertCharge(db, deposit);
    EXPECT_EQ(OpenDepositTotal(dm.tmpqry, QStringLiteral("张三")), Money::fromYuan(100));
    open();
    lookUp(kCharge);
    voidIt();
    EXPECT_EQ(chargeState(), 2);
    // The void keeps the deposit mark; the sum leaves the voided deposit out.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT FPH FROM MZ_SF WHERE SFID=?"), {kCharge}).toString(), QStringLiteral("0"));
    EXPECT_EQ(OpenDepositTotal(dm.tmpqry, QStringLiteral("张三")), Money());
}

TEST_F(RefundTest, TheKeysLookUpAndWalkTheWindow)
{
    InsertCharge(db, charge());
    open();
    // The first focus is the number; Space at once types a blank there, nothing else.
    EXPECT_EQ(QApplication::focusWidget(), control("bsSkinEdit2"));
    key(Qt::Key_Space);
    EXPECT_EQ(control<QLineEdit>("bsSkinEdit2")->text(), QStringLiteral(" "));
    EXPECT_TRUE(messages.messages().isEmpty());
    key(Qt::Key_Backspace);

    // Enter in the number looks it up; Tab goes on through the buttons to the grids.
    QTest::keyClicks(control("bsSkinEdit2"), kCharge);
    key(Qt::Key_Return);
    EXPECT_EQ(lines().recordCount(), 2);
    EXPECT_EQ(chargeState(), 0);
    QStringList walk;
    for (int i = 0; i < 6; ++i) {
        key(Qt::Key_Tab);
        walk << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(walk, (QStringList{"bsSkinButton1", "bsSkinButton3", "RzBitBtn1", "bsSkinDBGrid2", "bsSkinDBGrid1",
                                 "bsSkinEdit2"}));

    // Enter on the void button voids the charge shown.
    control("bsSkinButton3")->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("成功！!")});
    EXPECT_EQ(chargeState(), 2);
}

TEST_F(RefundTest, TheRefundActionOpensTheWindowWithTheSecondRight)
{
    ExpectActionOpensWithItsRight(messages, "Acttk", 1, "TFrm_tk", QStringLiteral("处方退款"));
}

} // namespace
