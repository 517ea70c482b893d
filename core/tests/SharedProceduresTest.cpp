// Rounding adjustments, typed amounts, amounts in capitals, invoice digits and rights bits.
#include "SharedProcedures.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Checks the money helpers with tables of literal amounts: rounding adjustments, typed text,
// amounts in Chinese capitals, invoice digit slots and, at the end, single bits of a rights mask.
// This helper turns the literals into exact Money values and dereferences the parse result
// directly, so a literal must be a well-formed number. Most functions here just return a result,
// but SplitAmountDigits writes into the shared AmountDigits slots, which its tests clear before
// they call it.
Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Mode 0 rounds to the nearest unit, mode 1 away from zero and mode 2 towards zero. The expected
// value is in fen and carries the sign the function returns, which in mode 2 is the part to take
// off.
struct RoundingCase
{
    int mode;
    int unitFen;
    const char *amount;
    std::int64_t fen;
};

TEST(RoundingAdjustment, ByModeAndUnit)
{
    // 12.34 is 1234 fen. With a unit of 10, mode 0 goes to 1230 and gives -4, mode 1 goes to 1240
    // and gives 6, and mode 2 goes to 1230 but gives +4, because callers subtract it.
    const RoundingCase cases[] = {
        // the worked examples, unit 10 fen
        {0, 10, "12.34", -4}, {1, 10, "12.34", 6}, {2, 10, "12.34", 4}, {0, 10, "12.35", 5},
        {0, 10, "12.30", 0},  {1, 10, "12.30", 0}, {2, 10, "12.30", 0},
        // other units
        {0, 100, "12.49", -49}, {0, 100, "12.50", 50}, {1, 50, "12.01", 49}, {2, 100, "12.99", 99},
        {0, 1, "12.345", 1}, {1, 100, "0.01", 99}, {0, 100, "0", 0},
        // negative amounts: the same rounding of the magnitude
        {0, 10, "-12.34", 4}, {0, 10, "-12.35", -5}, {0, 10, "-12.36", -4},
        {1, 10, "-12.34", -6}, {2, 10, "-12.34", -4}, {1, 10, "-12.30", 0},
        // unknown modes (a missing parameter reads 10) and units that are no units
        {10, 10, "12.34", 0}, {3, 10, "12.34", 0}, {-1, 10, "12.34", 0},
        {0, 0, "12.34", 0}, {1, -10, "12.34", 0},
    };
    for (const RoundingCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " unit " << c.unitFen << " amount " << c.amount);
        // The result is a number of fen held as whole yuan: -4 fen comes back as Money of -4, not
        // -0.04. Callers must divide by 100 before adding it to a total.
        EXPECT_EQ(RoundingAdjustment(c.mode, c.unitFen, yuan(c.amount)), Money::fromYuan(c.fen));
    }
}

TEST(RoundingAdjustment, RealAmountRoundsToFourDecimalsFirst)
{
    EXPECT_EQ(RoundingAdjustment(0, 10, 12.34), Money::fromYuan(-4));
    // Without the first rounding, the tiny excess over 0.3 would make mode 1 go up to the next 10
    // fen.
    EXPECT_EQ(RoundingAdjustment(1, 10, 0.1 + 0.2), Money::fromYuan(0)); // 0.30000000000000004
    EXPECT_EQ(RoundingAdjustment(2, 10, -12.34), Money::fromYuan(-4));
}

// What callers do with the result: the adjusted total is a multiple of the unit, no more than one
// unit from the total, and for mode 0 no more than half a unit.
TEST(RoundingAdjustment, AdjustedTotalIsTheNearestMultipleInItsDirection)
{
    for (int unit : {1, 5, 10, 50, 100}) {
        for (int mode : {0, 1, 2}) {
            // Covers -30.00 to 30.00 yuan by single fen, so both signs, zero and the exact
            // multiples are met for the five units and three modes.
            for (std::int64_t cents = -3000; cents <= 3000; ++cents) {
                const Money total = Money::fromFen(cents);
                const Money adj = RoundingAdjustment(mode, unit, total).dividedBy(100);
                // At 12.34 with unit 10, mode 1 gives 6 and 12.34 + 0.06 = 12.40, while mode 2
                // gives 4 and 12.34 - 0.04 = 12.30. At -12.34 mode 2 gives -4, and subtracting it
                // leads to -12.30.
                const Money adjusted = mode == 2 ? total - adj : total + adj;
                const std::int64_t diff = (adjusted - total).units() / 100; // fen
                SCOPED_TRACE(testing::Message() << "unit " << unit << " mode " << mode << " cents " << cents);
                // Money counts in ten-thousandths of a yuan, so one fen is 100 units and a
                // rounding unit of 10 fen is 1000. ASSERT stops at the first bad amount instead of
                // reporting thousands.
                ASSERT_EQ(adjusted.units() % (std::int64_t(unit) * 100), 0);
                ASSERT_LT(std::abs(diff), unit);
                if (mode == 0) {
                    // Doubling the difference avoids halving an odd unit such as 5, and equality
                    // allows the exact tie, such as 5 fen of 10.
                    ASSERT_LE(2 * std::abs(diff), unit);
                } else if (mode == 1) { // away from zero
                    ASSERT_GE(std::abs(adjusted.units()), std::abs(total.units()));
                } else { // towards zero
                    ASSERT_LE(std::abs(adjusted.units()), std::abs(total.units()));
                }
            }
        }
    }
}

struct TextCase
{
    const char *text;
    const char *amount;
};

// Characters that are not part of a number are dropped before converting. A minus counts only at
// the very start, so "12-5" is 125 and "a-5" is 5. Text without digits or points gives 0. Ties at
// the fourth decimal go to even: 0.00005 becomes 0 and 0.00015 becomes 0.0002.
TEST(TextToAmount, CleansAndConverts)
{
    const TextCase cases[] = {
        {"", "0"},          {"12.5", "12.5"},       {"-12.5", "-12.5"},     {"12-5", "125"},
        {"abc", "0"},       {"-", "0"},             {"+8", "8"},            {" 8 ", "8"},
        {"￥1,234.50", "1234.5"}, {"5.", "5"},     {".25", "0.25"},        {"a-5", "5"},
        {"1.23456", "1.2346"}, {"0.00005", "0"},    {"0.00015", "0.0002"},  {"007", "7"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToAmount(QString::fromUtf8(c.text)), yuan(c.amount));
    }
}

// The message quotes what was left after cleaning, not what was typed: "12.5元." is reported as
// "12.5." and "-.." as "..", without its sign. Twenty nines are plain digits but too large, and
// get the same error.
TEST(TextToAmount, MalformedRemainderIsAConversionError)
{
    const struct
    {
        const char *text;
        const char *message;
    } cases[] = {
        {"1.2.3", "“1.2.3”不是有效的数字。"},
        {".", "“.”不是有效的数字。"},
        {"-..", "“..”不是有效的数字。"},
        {"12.5元.", "“12.5.”不是有效的数字。"},
        {"99999999999999999999", "“99999999999999999999”不是有效的数字。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            TextToAmount(QString::fromUtf8(c.text));
            // Without this line a call that throws nothing would pass the test unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const AppError &e) {
            EXPECT_NE(dynamic_cast<const ConversionError *>(&e), nullptr);
            EXPECT_EQ(e.text(), QString::fromUtf8(c.message));
        }
    }
}

// Used for both the capitals and the digit slots. In the slot tests the text is the joined form,
// with "_" for an empty slot.
struct CapitalsCase
{
    Money amount;
    const char *text;
};

TEST(AmountInCapitals, WorkedExamplesAndZeroRuns)
{
    // Places from 亿 down to 元 are written even when they are leading zeros. After the first digit
    // a run of zeros shrinks to one 零, as in 1005.06, or vanishes before 元, as in 100. The cents
    // part follows 元 with a 零 in front and is left out when it is zero.
    const CapitalsCase cases[] = {
        {yuan("0"), "零亿零仟零佰零拾零万零仟零佰零拾元"},
        {yuan("0.50"), "零亿零仟零佰零拾零万零仟零佰零拾元零伍角"},
        {yuan("23.45"), "零亿零仟零佰零拾零万零仟零佰贰拾叁元零肆角伍分"},
        {yuan("100"), "零亿零仟零佰零拾零万零仟壹佰元"},
        {yuan("1005.06"), "零亿零仟零佰零拾零万壹仟零伍元零陆分"},
        {yuan("120000.07"), "零亿零仟零佰壹拾贰万元零柒分"},
        {yuan("1000000"), "零亿零仟壹佰万元"},
        {yuan("-12.30"), "负零亿零仟零佰零拾零万零仟零佰壹拾贰元零叁角"},
        {yuan("10.05"), "零亿零仟零佰零拾零万零仟零佰壹拾元零伍分"},
        {yuan("50005"), "零亿零仟零佰零拾伍万零伍元"},
        {yuan("12300000"), "零亿壹仟贰佰叁拾万元"},
        {yuan("987654321.99"), "玖亿捌仟柒佰陆拾伍万肆仟叁佰贰拾壹元零玖角玖分"},
        // to the cent, ties to even; a negative amount that rounds to 0 has no sign
        {yuan("0.125"), "零亿零仟零佰零拾零万零仟零佰零拾元零壹角贰分"},
        {yuan("-0.004"), "零亿零仟零佰零拾零万零仟零佰零拾元"},
    };
    for (const CapitalsCase &c : cases) {
        SCOPED_TRACE(c.amount.toDecimalText().toStdString());
        EXPECT_EQ(AmountInCapitals(c.amount), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(AmountInCapitals(1005.06), QString::fromUtf8("零亿零仟零佰零拾零万壹仟零伍元零陆分"));
}

// Ten digits are one more than the usual places, so the text starts with 壹拾贰亿 and no digit is cut
// off, unlike in the slots below.
TEST(AmountInCapitals, BeyondTheInvoicePlacesKeepsEveryDigit)
{
    EXPECT_EQ(AmountInCapitals(yuan("1234567890")), QString::fromUtf8("壹拾贰亿叁仟肆佰伍拾陆万柒仟捌佰玖拾元"));
}

// The slots joined, "_" for an empty one.
QString joinedSlots()
{
    QString s;
    for (const QString &slot : AmountDigits)
        s += slot.isEmpty() ? QStringLiteral("_") : slot;
    return s;
}

TEST(SplitAmountDigits, Slots)
{
    // Eight slots for yuan, an empty one, then two for the cents. The sign has no slot, so -12.30
    // looks like 12.30. For 87654321.5 the leading 8 is dropped and the first slot shows 零.
    const CapitalsCase cases[] = {
        {yuan("123.45"), "零零零零零壹贰叁_肆伍"},
        {yuan("0"), "零零零零零零零零_零零"},
        {yuan("99.9"), "零零零零零零玖玖_玖零"},
        {yuan("-12.30"), "零零零零零零壹贰_叁零"},
        {yuan("1234567.89"), "零壹贰叁肆伍陆柒_捌玖"},
        {yuan("0.125"), "零零零零零零零零_壹贰"},
        // places above the millions have no slot
        {yuan("87654321.5"), "零柒陆伍肆叁贰壹_伍零"},
    };
    for (const CapitalsCase &c : cases) {
        SCOPED_TRACE(c.amount.toDecimalText().toStdString());
        // Emptied so that digits from the previous case cannot pass for this one's.
        AmountDigits.fill(QString());
        SplitAmountDigits(c.amount);
        EXPECT_EQ(joinedSlots(), QString::fromUtf8(c.text));
    }
}

TEST(SplitAmountDigits, EachCallOverwritesTheLast)
{
    AmountDigits.fill(QString());
    SplitAmountDigits(1234567.89);
    // The shorter amount must put 零 over the digits of the longer one, or an invoice would show a
    // mix of both.
    SplitAmountDigits(5.0);
    EXPECT_EQ(joinedSlots(), QString::fromUtf8("零零零零零零零伍_零零"));
}

// Bit 31 is the sign of the mask, so it must come back as 1 and not -1. A bit number outside 0 to
// 31 reads as 0, even from a mask with all bits set.
TEST(RightBits, GetEveryBitIncludingTheSignBit)
{
    const struct
    {
        std::int32_t mask;
        int n;
        int bit;
    } cases[] = {
        {0, 0, 0}, {1, 0, 1}, {0b1010, 1, 1}, {0b1010, 2, 0}, {0x0FFFFFFF, 27, 1}, {0x0FFFFFFF, 28, 0},
        {INT32_MIN, 31, 1}, {INT32_MIN, 30, 0}, {-1, 31, 1}, {-1, 0, 1}, {INT32_MAX, 31, 0},
        {-1, 32, 0}, {-1, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " bit " << c.n);
        EXPECT_EQ(GetRightBit(c.mask, c.n), c.bit);
    }
}

// Value 1 sets the bit and anything else clears it, so 2 on bit 3 of mask 8 gives 0. A bit number
// outside 0 to 31 returns the mask unchanged: 5 stays 5.
TEST(RightBits, SetAndClear)
{
    const struct
    {
        std::int32_t mask;
        int n;
        int value;
        std::int32_t result;
    } cases[] = {
        {0, 0, 1, 1}, {0, 3, 1, 8}, {8, 3, 1, 8}, {8, 3, 0, 0}, {0, 3, 0, 0}, {0b1111, 1, 0, 0b1101},
        {0, 31, 1, INT32_MIN}, {INT32_MIN, 31, 0, 0}, {-1, 31, 0, INT32_MAX}, {INT32_MIN, 31, 1, INT32_MIN},
        // a value other than 1 clears the bit and never borrows from the others
        {0, 3, 2, 0}, {8, 3, 2, 0}, {0, 3, -1, 0},
        {5, 32, 1, 5}, {5, -1, 0, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " bit " << c.n << " := " << c.value);
        EXPECT_EQ(SetRightBit(c.mask, c.n, c.value), c.result);
    }
}

TEST(RightBits, MaskBuiltBitByBitReadsBack)
{
    // Bit 31 is set, so the signed mask turns negative at the last step. The pattern is unsigned
    // so that shifting it right brings in zeros.
    const std::uint32_t pattern = 0xA5C3F00Fu;
    std::int32_t mask = 0;
    for (int n = 0; n < 32; ++n)
        mask = SetRightBit(mask, n, int((pattern >> n) & 1u));
    EXPECT_EQ(std::uint32_t(mask), pattern);
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ(GetRightBit(mask, n), int((pattern >> n) & 1u)) << n;
}

} // namespace
