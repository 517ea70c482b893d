// Un_proc: amount, rounding and rights-mask procedures that the windows of every subsystem share.
#include "SharedProcedures.h"

#include <algorithm>
#include <cstdlib>

std::array<QString, 11> AmountDigits;

namespace {

const char16_t *const Numerals[10] = {u"零", u"壹", u"贰", u"叁", u"肆", u"伍", u"陆", u"柒", u"捌", u"玖"};

QString numeral(int digit) { return QString::fromUtf16(Numerals[digit]); }

// Unit words of the integer places, from the units up. The first nine are the invoice's; the
// rest only serve amounts of a thousand million and more, which charges never reach.
const char16_t *const PlaceWords[] = {u"元", u"拾", u"佰", u"仟", u"万", u"拾", u"佰", u"仟",
                                      u"亿", u"拾", u"佰", u"仟", u"万", u"拾", u"佰", u"仟"};
constexpr int InvoicePlaces = 9;
constexpr int TenThousandsPlace = 4;

// The absolute value rounded to the cent, as whole yuan and the two decimal digits.
struct Cents
{
    bool negative;
    std::int64_t yuan;
    int tenths;
    int hundredths;
};

Cents splitCents(Money amount)
{
    const std::int64_t units = amount.roundedToCents().units();
    const std::int64_t cents = std::llabs(units) / 100;
    return {units < 0, cents / 100, int(cents / 10 % 10), int(cents % 10)};
}

} // namespace

Money RoundingAdjustment(int mode, int unitFen, Money amount)
{
    if (unitFen <= 0)
        return {};
    const std::int64_t c = amount.units();
    const std::int64_t step = std::int64_t(unitFen) * 100;
    const std::int64_t d = c % step; // truncating: carries the sign of the amount
    if (d == 0)
        return {};
    std::int64_t x;
    switch (mode) {
    case 0: // half up: below half a step goes down, half a step or more goes up
        x = (d / (step / 2)) * step - d;
        break;
    case 1: // up: away from zero, by less than one step
        x = d > 0 ? step - d : -(step + d);
        break;
    case 2: // down: the remainder, which the caller subtracts
        x = d;
        break;
    default:
        return {};
    }
    // Ten-thousandths to fen, away from zero.
    const std::int64_t fen = x >= 0 ? (x + 99) / 100 : -((-x + 99) / 100);
    return Money::fromYuan(fen);
}

Money RoundingAdjustment(int mode, int unitFen, double amount)
{
    return RoundingAdjustment(mode, unitFen, Money::fromDouble(amount));
}

Money TextToAmount(const QString &text)
{
    if (text.isEmpty())
        return {};
    const bool negative = text.front() == u'-';
    QString rest;
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'.')
            rest.append(c);
    }
    if (rest.isEmpty())
        return {};
    const std::optional<Money> value = Money::parse(rest);
    if (!value)
        throw ConversionError(QStringLiteral("“%1”不是有效的数字。").arg(rest));
    return negative ? -*value : *value;
}

QString AmountInCapitals(Money amount)
{
    const Cents a = splitCents(amount);
    const QString digits = QString::number(a.yuan);
    const int places = std::max<int>(InvoicePlaces, digits.size());
    const QString zero = numeral(0);

    QString text;
    int zeros = 0; // length of the current run of zero digits
    for (int p = places - 1; p >= 0; --p) {
        const QString word = QString::fromUtf16(PlaceWords[p]);
        if (p >= digits.size()) { // a leading place above the amount is written as a zero place
            zeros = 0;
            text += zero + word;
            continue;
        }
        const int digit = digits.at(digits.size() - 1 - p).digitValue();
        if (digit != 0) {
            zeros = 0;
            text += numeral(digit) + word;
            continue;
        }
        // Only the first zero of a run is written, without its unit word; the ten-thousands
        // place keeps its "万" even when zero.
        const QString zeroText = zeros == 0 ? zero : QString();
        if (p == TenThousandsPlace) {
            if (text.endsWith(zero)) {
                text.chop(1);
                text += QString::fromUtf16(PlaceWords[TenThousandsPlace]) + zero;
            } else {
                text += QString::fromUtf16(PlaceWords[TenThousandsPlace]);
            }
        }
        ++zeros;
        text += zeroText;
    }
    // The units place ends in "元" or in the "零" of a zero run; either way "元" closes it.
    text.chop(1);
    text += QString::fromUtf16(PlaceWords[0]);

    if (a.tenths != 0) {
        text += zero + numeral(a.tenths) + QStringLiteral("角");
        if (a.hundredths != 0)
            text += numeral(a.hundredths) + QStringLiteral("分");
    } else if (a.hundredths != 0) {
        text += zero + numeral(a.hundredths) + QStringLiteral("分");
    }
    return a.negative ? QStringLiteral("负") + text : text;
}

QString AmountInCapitals(double amount)
{
    return AmountInCapitals(Money::fromDouble(amount));
}

void SplitAmountDigits(Money amount)
{
    const Cents a = splitCents(amount);
    const QString digits = QString::number(a.yuan);
    AmountDigits[0] = numeral(0);
    // Slots 1 to 7: millions down to units; a place above the amount is "零".
    for (int slot = 1; slot <= 7; ++slot) {
        const int p = 7 - slot;
        AmountDigits[slot] = p < digits.size() ? numeral(digits.at(digits.size() - 1 - p).digitValue())
                                               : numeral(0);
    }
    AmountDigits[9] = numeral(a.tenths);
    AmountDigits[10] = numeral(a.hundredths);
}

void SplitAmountDigits(double amount)
{
    SplitAmountDigits(Money::fromDouble(amount));
}

int GetRightBit(std::int32_t mask, int n)
{
    if (n < 0 || n > 31)
        return 0;
    return int((std::uint32_t(mask) >> n) & 1u);
}

std::int32_t SetRightBit(std::int32_t mask, int n, int value)
{
    if (n < 0 || n > 31)
        return mask;
    const int wanted = value == 1 ? 1 : 0;
    if (GetRightBit(mask, n) == wanted)
        return mask;
    return std::int32_t(std::uint32_t(mask) ^ (std::uint32_t(1) << n));
}
