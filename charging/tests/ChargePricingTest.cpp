// Line pricing and the charging look-ups that need no window: amounts to the cent, discounted
// prices, the percent of an invoice item, a unit's percents, open deposits, and what a typed
// text or a stored code names.
#include "ChargePricing.h"
#include "ChargingDataModule.h"
#include "Query.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// The result of parse is dereferenced unchecked, so pass only well-formed ASCII literals. Text
// keeps the decimals exact, which a double would not.
Money money(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// The exact product is rounded once. At a tie the even cent wins: 0.125 gives 0.12 but 0.375 gives
// 0.38.
TEST(ChargePricing, TheLineAmountIsThePriceTimesTheQuantityRoundedToTheCentTiesToEven)
{
    struct Case
    {
        const char *price, *quantity, *amount;
    };
    // 1.015 is a tie between 1.01 and 1.02 and goes to the even 1.02. 0.00500001 lies just above a
    // tie and gives 0.01; cut to 0.0050 first, it would be a tie and give 0.00. Negative
    // quantities round as their positive twins do, so -0.625 gives -0.62.
    const Case cases[] = {
        {"0.125", "1", "0.12"},
        {"0.375", "1", "0.38"},
        {"1.015", "1", "1.02"},      // binary floating point would give 1.01
        {"2.345", "1", "2.34"},
        {"0.0001", "50.0001", "0.01"}, // 0.00500001: no rounding to four places first
        {"12.5", "2", "25"},
        {"3.333", "3", "10"},
        {"1", "-0.04", "-0.04"},     // the rounding line
        {"0.625", "-1", "-0.62"},
        {"9.8", "0", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.price) + " x " + c.quantity);
        EXPECT_EQ(LineAmount(money(c.price), money(c.quantity)), money(c.amount));
    }
}

// The price is multiplied by the percent over 100 and kept to four places, so the cent rounding is
// left to the line amount.
TEST(ChargePricing, ADiscountedPriceKeepsFourDecimalsTiesToEven)
{
    struct Case
    {
        const char *price;
        // The percent is what remains to be paid: 100 is full price, 90 takes a tenth off and 0
        // makes the item free.
        std::int64_t percent;
        const char *discounted;
    };
    // 12.345 at 95 is 11.72775, a tie that goes to the even 11.7278. 0.00015 and 0.00025 are ties
    // too, and both end at 0.0002.
    const Case cases[] = {
        {"12.5", 100, "12.5"},      {"12.5", 90, "11.25"},       {"12.5", 80, "10"},
        {"12.345", 95, "11.7278"},  {"0.0003", 50, "0.0002"},    {"0.0005", 50, "0.0002"},
        {"7", 0, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.price) + " at " + std::to_string(c.percent));
        EXPECT_EQ(DiscountedPrice(money(c.price), c.percent), money(c.discounted));
    }
}

// workTable holds the invoice items with their percent in STATE, open and cached as the charging
// code expects it, while query is the one handed over for the functions' own statements.
class ChargeLookups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing the table first leaves exactly three invoice items, with percents of 100, 90
        // and NULL.
        db.exec(QStringLiteral("DELETE FROM MZ_FYTMP"));
        db.exec(QStringLiteral("INSERT INTO MZ_FYTMP (BM, MC, FY, STATE) VALUES "
                               "('01', '西药费', 0, 100), ('02', '中成药费', 0, 90), ('03', '中草药费', 0, NULL)"));
        // The items are built to collide: 501 has 500 as its alternate code, which is also another
        // item's code, and 502 and 503 share one name.
        db.exec(QStringLiteral(
            "INSERT INTO ZD_YP (BM, ZJF, MC, DH, DJ, FYLB, DW, GG) VALUES "
            "('500', 'CSA', '测试甲', 'X1', 2.5, '01', '盒', '10片'), "
            "('501', 'CSB', '测试乙', '500', 3, '02', '支', NULL), "
            "('502', 'TM', '同名药', NULL, 4, '01', '盒', NULL), "
            "('503', 'TM2', '同名药', NULL, 5, '01', '盒', NULL)"));
        workTable.setSql(QStringLiteral("SELECT * FROM MZ_FYTMP ORDER BY BM"));
        // With cached updates an edited percent stays in memory, which the unit percents test
        // relies on.
        workTable.setCachedUpdates(true);
        workTable.open();
    }
    // Reads the cached row, not the table. An empty percent would come out as 0 here.
    qlonglong percentOf(const QString &item) const
    {
        return workTable.lookupValue(u"BM", item, u"STATE").toLongLong();
    }

    TestDatabase db;
    TDM dm;
    Query query{dm.ADOConnection1};
    Query workTable{dm.ADOConnection1};
};

TEST_F(ChargeLookups, TheInvoiceItemsPercentAppliesOnlyWhileTheBoxIsTicked)
{
    EXPECT_EQ(DiscountPercent(false, workTable, QStringLiteral("02")), 100);
    EXPECT_EQ(DiscountPercent(true, workTable, QStringLiteral("02")), 90);
    EXPECT_EQ(DiscountPercent(true, workTable, QStringLiteral("01")), 100);
    // No row for the invoice item, or an empty percent: full price, never the current row's.
    workTable.locate(u"BM", QStringLiteral("02"));
    // The cursor stands on 02 with 90, so a look-up that fell back to the current row would give
    // 90 instead of 100.
    EXPECT_EQ(DiscountPercent(true, workTable, QStringLiteral("99")), 100);
    EXPECT_EQ(DiscountPercent(true, workTable, QStringLiteral("03")), 100);
    // A closed work table also means full price, even with the box ticked.
    workTable.close();
    EXPECT_EQ(DiscountPercent(true, workTable, QStringLiteral("02")), 100);
}

TEST_F(ChargeLookups, AUnitsPercentsReplaceThoseItListsInTheCacheOnly)
{
    // Unit 7 lists 03 twice, an invoice item ZZ that the work table does not have, and an empty
    // percent for 02. Unit 8's 50 for 01 must not show up in unit 7's result.
    db.exec(QStringLiteral("INSERT INTO MZ_DWZK (dwid, fylb, zk) VALUES "
                           "(7, '01', 79.5), (7, '03', 70), (7, '03', 60), (7, 'ZZ', 10), (7, '02', NULL), "
                           "(8, '01', 50)"));
    ApplyUnitPercents(query, workTable, 7);
    // 79.5 is a tie between 79 and 80 and goes to the even 80, since the work table holds whole
    // percents.
    EXPECT_EQ(percentOf(QStringLiteral("01")), 80); // ties to even
    EXPECT_EQ(percentOf(QStringLiteral("03")), 60); // the row applied last
    EXPECT_EQ(percentOf(QStringLiteral("02")), 90); // an empty percent changes nothing
    // ZZ found no row and must not add one.
    EXPECT_EQ(workTable.recordCount(), 3);
    // The table keeps its copy.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT STATE FROM MZ_FYTMP WHERE BM='01'")).toLongLong(), 100);
}

// A charge counts when its FPH is '0' and its STATE is not 2. For 张三 that is 30 and 20, making 50;
// the voided 100, the 70 with FPH '1' and the 15 with a NULL FPH stay out.
TEST_F(ChargeLookups, OpenDepositsCountTheNamesChargesMarkedOpenThatAreNotVoided)
{
    db.exec(QStringLiteral(
        "INSERT INTO MZ_SF (SFID, XM, FY, FPH, STATE) VALUES "
        "('1', '张三', 30, '0', 0), ('2', '张三', 20, '0', 1), ('3', '张三', 100, '0', 2), "
        "('4', '张三', 70, '1', 0), ('5', '张三', 15, NULL, 0), ('6', '李四', 40, '0', 0), "
        "('7', '王五', 25, '0', 0), ('8', '王五', -25, '0', 0)"));
    EXPECT_EQ(OpenDepositTotal(query, QStringLiteral("张三")), Money::fromYuan(50));
    EXPECT_EQ(OpenDepositTotal(query, QStringLiteral("李四")), Money::fromYuan(40));
    // 25 and -25 cancel out, which gives the same zero as a name without any charge.
    EXPECT_EQ(OpenDepositTotal(query, QStringLiteral("王五")), Money());
    EXPECT_EQ(OpenDepositTotal(query, QStringLiteral("赵六")), Money());
    EXPECT_EQ(OpenDepositTotal(query, QStringLiteral("张三 ")), Money()); // the name as typed
}

// The keys are BM, ZJF, MC and DH, each compared as a whole. The count tells the caller whether
// the text is unknown, clear or ambiguous.
TEST_F(ChargeLookups, ATypedTextNamesOneItemByAnyOfItsFourKeysOrElseNone)
{
    struct Case
    {
        const char *what;
        QString text;
        int count;
        QString code;
    };
    const Case cases[] = {
        {"alternate code", QStringLiteral("X1"), 1, QStringLiteral("500")},
        {"code", QStringLiteral("502"), 1, QStringLiteral("502")},
        {"mnemonic, any case", QStringLiteral("csb"), 1, QStringLiteral("501")},
        {"name of one item", QStringLiteral("测试甲"), 1, QStringLiteral("500")},
        {"name of two items", QStringLiteral("同名药"), 2, QString()},
        {"one item's code, another's alternate code", QStringLiteral("500"), 2, QString()},
        {"a prefix only", QStringLiteral("CS"), 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LineMatch match = MatchLineText(query, c.text);
        EXPECT_EQ(match.count, c.count);
        // The item is filled in only for a single match; with two matches its code stays empty, so
        // neither is picked by chance.
        EXPECT_EQ(match.item.code, c.code);
    }
    const LineMatch one = MatchLineText(query, QStringLiteral("X1"));
    // Money counts in ten-thousandths, so 25000 units are the stored price of 2.5.
    EXPECT_EQ(one.item.price, Money::fromUnits(25000));
    EXPECT_EQ(one.item.invoiceItem, QStringLiteral("01"));
}

// Unlike MatchLineText, which finds two items for 500, this looks at the code alone and so can
// tell them apart.
TEST_F(ChargeLookups, ALinesItemIsFoundByItsCodeAlone)
{
    // "500" is one item's code and another's alternate code: the line holds the code.
    const auto item = LookUpChargeItem(query, QStringLiteral("500"));
    // A fatal check, because the lines below dereference the optional.
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->name, QStringLiteral("测试甲"));
    EXPECT_EQ(item->unit, QStringLiteral("盒"));
    EXPECT_EQ(item->packing, QStringLiteral("10片"));
    EXPECT_EQ(item->invoiceItem, QStringLiteral("01"));
    EXPECT_EQ(item->price, Money::fromUnits(25000));
    // Typed text left in a line (a name, a mnemonic) is no charge item.
    EXPECT_FALSE(LookUpChargeItem(query, QStringLiteral("测试甲")).has_value());
    EXPECT_FALSE(LookUpChargeItem(query, QStringLiteral("CSA")).has_value());
    EXPECT_FALSE(LookUpChargeItem(query, QString()).has_value());
}

} // namespace
