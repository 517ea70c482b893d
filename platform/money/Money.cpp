// Fixed-point money arithmetic with the half-even rounding the charging rules ask for.
#include "Money.h"

#include <cmath>

// Converts amounts to and from text and doubles, and multiplies, divides and rounds them as counts
// of ten-thousandths. Apart from fromDouble, which rounds in floating point, the rounding is done
// by divideHalfEven. Its 128-bit numerator lets the product of two 64-bit amounts be held exactly
// before it is scaled back. The denominator must not be zero and the quotient must fit in 64 bits.
std::int64_t divideHalfEven(__int128 numerator, std::int64_t denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    __int128 q = numerator / denominator;
    __int128 r = numerator % denominator;
    // C++ truncates toward zero: -5 / 2 gives q = -2, r = -1. Here that becomes -3 and 1, so r is
    // never negative and the tie test below serves both signs.
    if (r < 0) { // floor division
        q -= 1;
        r += denominator;
    }
    const __int128 twice = r * 2;
    // 25 / 10 has q = 2, r = 5 and stays 2; 35 / 10 has q = 3, r = 5 and becomes 4.
    if (twice > denominator || (twice == denominator && (q % 2 != 0)))
        q += 1;
    return static_cast<std::int64_t>(q);
}

Money Money::fromDouble(double yuan)
{
    // nearbyint under the default rounding mode rounds ties to even.
    return fromUnits(static_cast<std::int64_t>(std::nearbyint(yuan * double(Scale))));
}

std::optional<Money> Money::parse(QStringView text)
{
    QStringView t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty())
        return std::nullopt;
    __int128 digits = 0;
    int decimals = 0;
    bool seenPoint = false;
    bool seenDigit = false;
    for (QChar c : t) {
        if (c == u'.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
        } else if (c >= u'0' && c <= u'9') {
            seenDigit = true;
            // Checked before the multiplication, since 2^100 * 10 + 9 still fits in 128 bits.
            if (digits > (__int128(1) << 100))
                return std::nullopt;
            digits = digits * 10 + (c.unicode() - u'0');
            if (seenPoint)
                ++decimals;
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    std::int64_t units;
    // "12.5" arrives as digits 125 with one decimal and is multiplied by ten three times, giving
    // 125000 units.
    if (decimals <= 4) {
        __int128 v = digits;
        for (int i = decimals; i < 4; ++i)
            v *= 10;
        if (v > INT64_MAX)
            return std::nullopt;
        units = static_cast<std::int64_t>(v);
    } else {
        __int128 div = 1;
        for (int i = 4; i < decimals; ++i)
            div *= 10;
        if (div > INT64_MAX || digits / div > INT64_MAX)
            return std::nullopt;
        units = divideHalfEven(digits, static_cast<std::int64_t>(div));
    }
    return fromUnits(negative ? -units : units);
}

Money Money::roundedHalfEven(int decimals) const
{
    if (decimals >= 4)
        return *this;
    std::int64_t step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    return fromUnits(divideHalfEven(m_units, step) * step);
}

QString Money::toDecimalText() const
{
    const bool negative = m_units < 0;
    // Negated as unsigned because the lowest 64-bit value has no positive signed counterpart.
    const std::uint64_t a = negative ? std::uint64_t(0) - std::uint64_t(m_units) : std::uint64_t(m_units);
    QString s = QString::number(a / Scale);
    std::uint64_t frac = a % Scale;
    if (frac != 0) {
        // Leading zeros carry the place value: 5 units must print as 0.0005, not 0.5.
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return negative ? u'-' + s : s;
}

Money Money::operator*(Money o) const
{
    // Both factors carry Scale, so one Scale is divided out again.
    return fromUnits(divideHalfEven(__int128(m_units) * o.m_units, Scale));
}

Money Money::dividedBy(std::int64_t n) const
{
    return fromUnits(divideHalfEven(m_units, n));
}
