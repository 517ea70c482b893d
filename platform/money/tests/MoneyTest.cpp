// Money arithmetic, half-even rounding, parsing and the amount formats.
#include "Money.h"
#include "MoneyFormat.h"

#include <gtest/gtest.h>

// Pins down the two rounding rules side by side: Money rounds ties to even, while MoneyFormat
// rounds them away from zero for display. The arithmetic tests compare raw units, so a formatting
// error cannot hide an arithmetic one, and the format tests build their amounts with Money::parse
// and therefore depend on it.
TEST(Money, RoundsHalfEvenAtEveryPrecision)
{
    struct Case { double in; int decimals; std::int64_t expectUnits; };
    // The amounts are mostly exact ties. 0.125 is 1250 units, or 12.5 cents, and goes down to the
    // even 12, while 0.375 is 37.5 cents and goes up to 38. The cases with four decimals test
    // fromDouble itself: 1.00015 is 10001.5 units and becomes 10002.
    const Case cases[] = {
        {0.125, 2, 1200}, {0.375, 2, 3800}, {0.135, 2, 1400}, {-0.125, 2, -1200},
        {12.5, 0, 120000}, {13.5, 0, 140000}, {2.5, 0, 20000}, {-2.5, 0, -20000}, {0.5, 0, 0},
        {11.10605, 4, 111060}, {1.00015, 4, 10002},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Money::fromDouble(c.in).roundedHalfEven(c.decimals).units(), c.expectUnits)
            << c.in << " to " << c.decimals;
    EXPECT_EQ(Money::fromDouble(12.34).units(), 123400) << "float noise must not leak in";
}

TEST(Money, ProductOfPriceAndQuantityRoundsToFourDecimals)
{
    const Money price = *Money::parse(u"12.34");
    EXPECT_EQ((price * *Money::parse(u"0.9")).units(), 111060);
    EXPECT_EQ((*Money::parse(u"0.0001") * *Money::parse(u"0.5")).units(), 0); // 0.00005 -> even 0
    EXPECT_EQ((*Money::parse(u"0.0003") * *Money::parse(u"0.5")).units(), 2); // 0.00015 -> 0.0002
}

TEST(Money, ParsesPlainDecimalTextOnly)
{
    EXPECT_EQ(Money::parse(u"-12.5")->units(), -125000);
    EXPECT_EQ(Money::parse(u".25")->units(), 2500);
    EXPECT_EQ(Money::parse(u"3")->units(), 30000);
    // The fifth decimal makes 10000.5 units, a tie that goes to the even 10000.
    EXPECT_EQ(Money::parse(u"1.00005")->units(), 10000);
    // "." and "-" hold no digit, and the comma in "1,000" is refused because parse knows no
    // thousands separator.
    for (const char16_t *bad : {u"", u"1.2.3", u".", u"abc", u"1,000", u"-"})
        EXPECT_FALSE(Money::parse(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    EXPECT_EQ(Money::parse(u"-0.04")->toDecimalText(), QStringLiteral("-0.04"));
    EXPECT_EQ(Money::fromUnits(111060).toDecimalText(), QStringLiteral("11.106"));
    EXPECT_EQ(Money::fromYuan(50).toDecimalText(), QStringLiteral("50"));
}

TEST(MoneyFormat, PatternsAndPrintfForms)
{
    struct Case { const char16_t *in; const char16_t *format; bool printf; const char16_t *out; };
    // The amount 0.125 shows as 0.13 here although roundedToCents would give 0.12, which marks the
    // difference between display and stored rounding.
    const Case cases[] = {
        {u"1234.5", u"#,##0.00", false, u"1,234.50"},
        {u"-70", u"#,##0.00", false, u"-70.00"},
        {u"1234567.891", u"#,##0.00", false, u"1,234,567.89"},
        {u"0.125", u"##0.00", false, u"0.13"},
        {u"0", u"#,##0.00", false, u"0.00"},
        {u"-0.001", u"#,##0.00", false, u"0.00"},
        {u"1234.5", u"￥#,##0.00", false, u"￥1,234.50"},
        {u"1234.5", u"%.2n", true, u"1,234.50"},
        {u"1234.5", u"YS:%-.2n", true, u"YS:1,234.50"},
        {u"5.5", u"%8.2n", true, u"    5.50"},
        {u"5.5", u"%-8.2n", true, u"5.50    "},
        {u"123456789", u"%8.2n", true, u"123,456,789.00"},
        {u"-70", u"%.2n", true, u"-70.00"},
        {u"-0.5", u"#.00", false, u"-.50"},
        {u"12", u"#,##00000", false, u"00,012"},
        {u"1.23456", u"0.0000", false, u"1.2346"},
        {u"5", u"无", false, u"无"},
        {u"5", u"%x", true, u"%x"},
        {u"5", u"%5.0f元", true, u"    5元"},
    };
    for (const auto &c : cases) {
        // Each input must be valid for parse, since the result is dereferenced unchecked. 1.23456
        // is already 12346 units here, so the format has nothing left to round.
        const Money m = *Money::parse(c.in);
        const QString got = c.printf ? MoneyFormat::printf(m, c.format) : MoneyFormat::pattern(m, c.format);
        EXPECT_EQ(got, QString::fromUtf16(c.out)) << QString::fromUtf16(c.format).toStdString();
    }
}
