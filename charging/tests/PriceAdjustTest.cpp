// The price adjustment: the rounding of an adjusted price and the window over two invoice items.
#include "PriceAdjustWindow.h"

#include "ChargingDataModule.h"
#include "Child.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "InventoryDataModule.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <gtest/gtest.h>
#include <memory>

using Dialogs::Answer;

namespace {

// Amounts are written as decimal text, so that 11.106 is meant exactly and not as the nearest
// double. The parse result is dereferenced unchecked: pass text that is a valid number.
Money money(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

struct PriceCase
{
    // Prices stay text until the test body runs; the failure message then prints them as written
    // in the table below.
    const char *price;
    int percent;
    bool up;
    const char *adjusted;
};

class AdjustedPriceTest : public ::testing::TestWithParam<PriceCase>
{
};

// Calls the rounding function directly, with no window or database.
// TheDatabaseStoresEachPriceAsTheProgramRoundsIt further down checks that stored prices agree with
// it.
TEST_P(AdjustedPriceTest, RoundsToFourDecimalsHalfEven)
{
    const PriceCase &c = GetParam();
    EXPECT_EQ(AdjustedPrice(money(c.price), c.percent, c.up), money(c.adjusted))
        << c.price << (c.up ? " + " : " - ") << c.percent << "%";
}

// The ties are what tells the rounding modes apart. 0.0135 raised by 10% is 0.01485, halfway
// between 0.0148 and 0.0149, and the even 8 wins; 0.0105 halved is 0.00525 and gives 0.0052.
// Rounding half up would give 0.0149 and 0.0053. 0.01375 goes to 0.0138 either way.
INSTANTIATE_TEST_SUITE_P(Prices, AdjustedPriceTest, ::testing::Values(
    PriceCase{"12.00", 10, true, "13.2"},
    PriceCase{"12.34", 10, false, "11.106"},
    PriceCase{"12.34", 0, true, "12.34"},
    PriceCase{"0.0135", 10, true, "0.0148"},   // 0.01485: the tie goes to the even digit
    PriceCase{"0.0125", 10, true, "0.0138"},   // 0.01375
    PriceCase{"0.0105", 50, false, "0.0052"},  // 0.00525
    PriceCase{"7.5", 100, false, "0"},
    PriceCase{"3.3333", 1000, true, "36.6663"},
    PriceCase{"-2", 10, true, "-2.2"}));

// Four charge items under two invoice items, with the adjustment window over them. Tests set the
// direction and percent through adjust(), then read the prices from the table, so the result does
// not depend on what the grid shows.
class PriceAdjustTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.exec(QStringLiteral("INSERT INTO ZD_FYLB (BM, MC, STATE) VALUES ('01', '西药费', 100), "
                               "('02', '检查费', 100)"));
        db.exec(QStringLiteral(
            "INSERT INTO ZD_YP (BM, ZJF, MC, DW, DJ, JJ, FYLB) VALUES "
            "('1001', 'AMXL', '阿莫西林胶囊', '盒', 12.34, 8.6, '01'), "
            "('1002', 'TBAB', '头孢氨苄胶囊', '盒', 12.00, 6.5, '01'), "
            "('1003', 'ZCY', '自采药', '盒', NULL, 1, '01'), "
            "('4001', 'XDT', '心电图检查', '次', 25, 0, '02')"));
        // Created after the rows are inserted, so the invoice items are there when the window
        // opens. FormShow() is called directly; the window is not put on the screen.
        window = std::make_unique<Tfrm_DJCL>();
        window->FormShow();
    }

    // Returned as a QVariant so that a missing price can be told from a price of 0.
    QVariant price(const char *code)
    {
        return db.scalar(QStringLiteral("SELECT DJ FROM ZD_YP WHERE BM=?"), {QString::fromLatin1(code)});
    }
    // NULL would come out as 0 here, so item 1003 is checked through price() instead.
    Money storedPrice(const char *code) { return Money::fromDouble(price(code).toDouble()); }
    // Walks the data set to its end, which moves the current row; locate a row again before
    // reading its fields. The codes are sorted so that the grid's own order does not matter.
    QStringList gridCodes()
    {
        QStringList codes;
        DataSet &grid = gridRows(*window, QStringLiteral("RzDBGrid1"));
        for (grid.first(); !grid.eof(); grid.next())
            codes << grid.fieldByName(u"BM").asString();
        codes.sort();
        return codes;
    }
    void adjust(bool up, double percent, Answer answer = Answer::Yes)
    {
        child<QComboBox>(*window, QStringLiteral("RzComboBox2"))->setCurrentIndex(up ? 0 : 1);
        child<QDoubleSpinBox>(*window, QStringLiteral("RzSpinEdit1"))->setValue(percent);
        // The answer is queued before the click, because the question is asked and answered inside
        // RzBitBtn1Click().
        messages.answer(answer);
        window->RzBitBtn1Click();
    }

    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    // Declared last and so destroyed first, while the data modules and the database still exist.
    std::unique_ptr<Tfrm_DJCL> window;
};

TEST_F(PriceAdjustTest, OpensOnTheFirstInvoiceItemRaisingByTen)
{
    EXPECT_EQ(child<DBLookupComboBox>(*window, QStringLiteral("DBLookupComboBox1"))->currentText(), QStringLiteral("西药费"));
    EXPECT_EQ(child<QComboBox>(*window, QStringLiteral("RzComboBox2"))->currentText(), QStringLiteral("上调"));
    EXPECT_EQ(child<QComboBox>(*window, QStringLiteral("RzComboBox2"))->count(), 2);
    EXPECT_EQ(child<QDoubleSpinBox>(*window, QStringLiteral("RzSpinEdit1"))->value(), 10.0);
    EXPECT_EQ(child<QDoubleSpinBox>(*window, QStringLiteral("RzSpinEdit1"))->maximum(), 1000.0);
    EXPECT_EQ(gridCodes(), (QStringList{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")}));
}

// 12.34 less 10% is 11.106 and 12.00 less 10% is 10.8, both kept beyond two decimals where needed.
// Item 4001 belongs to invoice item 02 and stays at 25.
TEST_F(PriceAdjustTest, LoweringByTenPercentKeepsFourDecimalsAndOnlyTouchesTheInvoiceItem)
{
    adjust(false, 10);
    ASSERT_EQ(messages.questions().size(), 1);
    EXPECT_EQ(messages.questions()[0].text, QStringLiteral("确定要调整收费项目的价格?"));
    EXPECT_EQ(messages.questions()[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(storedPrice("1001"), money("11.106"));
    EXPECT_EQ(storedPrice("1002"), money("10.8"));
    EXPECT_TRUE(price("1003").isNull()); // no price stays no price
    EXPECT_EQ(storedPrice("4001"), money("25"));
    // The cost price must not move with the selling price.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT JJ FROM ZD_YP WHERE BM='1001'")).toDouble(), 8.6);
    // The grid is read again.
    ASSERT_TRUE(gridRows(*window, QStringLiteral("RzDBGrid1")).locate(u"BM", QStringLiteral("1001")));
    EXPECT_EQ(gridRows(*window, QStringLiteral("RzDBGrid1")).fieldByName(u"DJ").asMoney(), money("11.106"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(PriceAdjustTest, TheWholePartOfThePercentCounts)
{
    adjust(true, 10.9);
    EXPECT_EQ(storedPrice("1002"), money("13.2"));
    EXPECT_EQ(storedPrice("1001"), money("13.574"));
}

TEST_F(PriceAdjustTest, AnswerNoChangesNothing)
{
    adjust(true, 50, Answer::No);
    EXPECT_EQ(storedPrice("1001"), money("12.34"));
    EXPECT_EQ(storedPrice("1002"), money("12"));
}

TEST_F(PriceAdjustTest, ChoosingAnotherInvoiceItemAdjustsItsItems)
{
    child<DBLookupComboBox>(*window, QStringLiteral("DBLookupComboBox1"))->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // test emits it itself.
    emit child<DBLookupComboBox>(*window, QStringLiteral("DBLookupComboBox1"))->activated(1);
    EXPECT_EQ(gridCodes(), QStringList{QStringLiteral("4001")});
    adjust(true, 20);
    EXPECT_EQ(storedPrice("4001"), money("30"));
    EXPECT_EQ(storedPrice("1001"), money("12.34"));
    // Nothing of the drop-down's own row reaches the invoice items.
    window.reset();
    // Read after the window is gone, so a write made on closing would show as well. The inner
    // ORDER BY gives the codes to group_concat in a fixed order.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(BM) FROM (SELECT BM FROM ZD_FYLB ORDER BY BM)"))
                  .toString(),
              QStringLiteral("01,02"));
}

TEST_F(PriceAdjustTest, ALoweringOverAHundredPercentIsRefusedAndThePercentKept)
{
    // The percent is not cut to fit the direction: 150, lowered, stays 150 and is refused.
    child<QComboBox>(*window, QStringLiteral("RzComboBox2"))->setCurrentIndex(1);
    child<QDoubleSpinBox>(*window, QStringLiteral("RzSpinEdit1"))->setValue(150);
    EXPECT_EQ(child<QDoubleSpinBox>(*window, QStringLiteral("RzSpinEdit1"))->value(), 150.0);
    // No answer is queued: the refusal has to come before the question, as the empty list of
    // questions confirms.
    window->RzBitBtn1Click();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("下调比例不能超过100%"));
    EXPECT_TRUE(messages.questions().isEmpty());
    EXPECT_EQ(storedPrice("1001"), money("12.34"));

    // Raising again, the same 150 is still there and raises.
    child<QComboBox>(*window, QStringLiteral("RzComboBox2"))->setCurrentIndex(0);
    EXPECT_EQ(child<QDoubleSpinBox>(*window, QStringLiteral("RzSpinEdit1"))->value(), 150.0);
    EXPECT_EQ(child<QDoubleSpinBox>(*window, QStringLiteral("RzSpinEdit1"))->maximum(), 1000.0);
    messages.answer(Answer::Yes);
    window->RzBitBtn1Click();
    // Raising by 150% multiplies by 2.5, and 12.34 becomes 30.85.
    EXPECT_EQ(storedPrice("1001"), money("30.85"));

    // Lowering by 100.9 is lowering by 100: every price becomes 0.
    adjust(false, 100.9);
    // 100.9 is cut to 100 before the limit is checked, so it passes and leaves a factor of 0. The
    // message count below stays at the one earlier refusal.
    EXPECT_EQ(storedPrice("1001"), money("0"));
    EXPECT_EQ(storedPrice("1002"), money("0"));
    EXPECT_EQ(messages.messages().size(), 1);

    // The adjustment itself refuses what the window would not ask for.
    EXPECT_FALSE(AdjustPrices(QStringLiteral("02"), 101, false));
    // Just past the limits: 101 when lowering, 1001 when raising, and a negative percent. Invoice
    // item 02 is used because its price is still the original 25.
    EXPECT_FALSE(AdjustPrices(QStringLiteral("02"), 1001, true));
    EXPECT_FALSE(AdjustPrices(QStringLiteral("02"), -1, true));
    EXPECT_EQ(storedPrice("4001"), money("25"));
}

TEST_F(PriceAdjustTest, TheDatabaseStoresEachPriceAsTheProgramRoundsIt)
{
    // Ties of the fifth decimal go to the even digit, as AdjustedPrice has them (the database's
    // own ROUND would take 0.01485 up); a stored price with float noise counts as its four
    // decimals.
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DJ, FYLB) VALUES ('1004', 'a', 0.0135, '01'), "
                           "('1005', 'b', 0.0125, '01'), ('1006', 'c', 0.1 + 0.2, '01')"));
    adjust(true, 10);
    // Compared as doubles without tolerance, so the stored number must be the very one the rounded
    // amount converts to.
    EXPECT_EQ(price("1004").toDouble(), money("0.0148").toDouble());
    EXPECT_EQ(price("1005").toDouble(), money("0.0138").toDouble());
    // 0.1 + 0.2 is slightly more than 0.3 as a double. It is taken as 0.3000 first, and 10% more
    // makes 0.33.
    EXPECT_EQ(price("1006").toDouble(), money("0.33").toDouble());
    EXPECT_EQ(price("1001").toDouble(), money("13.574").toDouble());
    EXPECT_TRUE(price("1003").isNull());
}

// The trigger stops the update at item 1002 alone, so a row by row adjustment without a
// transaction could leave 1001 changed.
TEST_F(PriceAdjustTest, ARefusedUpdateChangesNoRow)
{
    // One row that the database refuses to write rolls the whole adjustment back.
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF DJ ON ZD_YP WHEN NEW.BM='1002' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    adjust(true, 10);
    EXPECT_EQ(storedPrice("1001"), money("12.34"));
    EXPECT_EQ(storedPrice("1002"), money("12"));
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    // RAISE(ABORT) undoes its own statement but leaves an open transaction open, so the rollback
    // has to come from the program.
    EXPECT_FALSE(dm.ADOConnection1.inTransaction());
}

} // namespace
