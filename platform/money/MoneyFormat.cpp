// Locale-free amount formatting. Display rounding is half away from zero, as the original's
// formatting routines rounded; the stored value is never changed by it.
#include "MoneyFormat.h"

#include <QVarLengthArray>

namespace {

// The digits of an amount, written into out (a string of exactly that length is made once).
void digitsOf(Money amount, int decimals, int minIntegerDigits, bool thousands,
              QVarLengthArray<char16_t, 64> &out)
{
    std::int64_t units = amount.units();
    const bool negative = units < 0;
    // The magnitude is taken in unsigned arithmetic so that even the lowest 64-bit value can be
    // negated.
    std::uint64_t a = negative ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    std::uint64_t step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    // 1250 units at two decimals: step is 100, and (1250 + 50) / 100 gives 13, shown as 0.13.
    std::uint64_t scaled = (a + step / 2) / step; // half away from zero, on the magnitude
    std::uint64_t pow10 = 1;
    for (int i = 0; i < decimals; ++i)
        pow10 *= 10;
    std::uint64_t whole = scaled / pow10;
    std::uint64_t frac = scaled % pow10;

    // The integer digits, least significant first, padded with zeros to the least count.
    char16_t digits[24];
    int n = 0;
    // A zero whole part with no required integer digit writes nothing before the point, so -0.5
    // under "#.00" becomes "-.50".
    if (whole != 0 || minIntegerDigits != 0) {
        do {
            digits[n++] = char16_t(u'0' + whole % 10);
            whole /= 10;
        } while (whole != 0);
    }
    const int width = std::max(n, minIntegerDigits);
    // The sign is decided after rounding, so -0.001 at two decimals shows as 0.00 without a minus.
    if (negative && scaled != 0)
        out.append(u'-');
    // i is the number of integer digits still to come, so a comma follows when it is a multiple of
    // three. Positions at or above n are padding zeros.
    for (int i = width - 1; i >= 0; --i) {
        out.append(i < n ? digits[i] : u'0');
        if (thousands && i > 0 && i % 3 == 0)
            out.append(u',');
    }
    if (decimals > 0) {
        out.append(u'.');
        for (int i = decimals - 1; i >= 0; --i) {
            // p picks one decimal place: with frac 5 and two decimals, p = 10 yields 0 and then p
            // = 1 yields 5.
            std::uint64_t p = 1;
            for (int k = 0; k < i; ++k)
                p *= 10;
            out.append(char16_t(u'0' + frac / p % 10));
        }
    }
}

} // namespace

namespace MoneyFormat {

Compiled Compiled::pattern(QStringView displayPattern)
{
    Compiled c;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < displayPattern.size(); ++i) {
        const QChar ch = displayPattern[i];
        // A point counts only after a digit mark or comma has been seen; an earlier one stays in
        // the literal text.
        if (ch == u'#' || ch == u'0' || ch == u',' || (ch == u'.' && first >= 0)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // Without a digit mark, apply returns this text for any amount.
    if (first < 0) {
        c.m_before = displayPattern.toString();
        return c;
    }
    const QStringView body = displayPattern.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(u'.');
    const QStringView intSpec = point < 0 ? body : body.left(point);
    const QStringView fracSpec = point < 0 ? QStringView() : body.mid(point + 1);
    c.m_digits = true;
    // '#' and '0' count alike after the point. The cap of four matches the precision of Money and
    // the scaling loop in digitsOf.
    c.m_decimals = int(std::min<qsizetype>(4, fracSpec.count(u'0') + fracSpec.count(u'#')));
    c.m_minInteger = int(intSpec.count(u'0'));
    c.m_thousands = intSpec.contains(u',');
    c.m_before = displayPattern.left(first).toString();
    c.m_after = displayPattern.mid(last + 1).toString();
    return c;
}

Compiled Compiled::printf(QStringView format)
{
    Compiled c;
    // Holding the whole format from the start means that each early return below yields a Compiled
    // that prints the format unchanged.
    c.m_before = format.toString();
    const qsizetype pct = format.indexOf(u'%');
    if (pct < 0)
        return c;
    qsizetype i = pct + 1;
    bool left = false;
    if (i < format.size() && format[i] == u'-') {
        left = true;
        ++i;
    }
    int width = 0;
    while (i < format.size() && format[i].isDigit())
        width = width * 10 + format[i++].digitValue();
    // Two decimals apply when no precision is written; a point without figures after it means zero
    // decimals.
    int decimals = 2;
    if (i < format.size() && format[i] == u'.') {
        ++i;
        decimals = 0;
        while (i < format.size() && format[i].isDigit())
            decimals = decimals * 10 + format[i++].digitValue();
    }
    // Other conversions are left as literal text: "%x" prints as "%x".
    if (i >= format.size() || (format[i] != u'n' && format[i] != u'f'))
        return c;
    c.m_digits = true;
    c.m_thousands = format[i] == u'n';
    c.m_decimals = std::min(decimals, 4);
    c.m_minInteger = 1;
    c.m_width = width;
    c.m_left = left;
    c.m_before = format.left(pct).toString();
    c.m_after = format.mid(i + 1).toString();
    return c;
}

QString Compiled::apply(Money amount) const
{
    if (!m_digits)
        return m_before;
    QVarLengthArray<char16_t, 64> text;
    digitsOf(amount, m_decimals, m_minInteger, m_thousands, text);
    // Width counts the number alone, not the text around it. For 5.5 under "%8.2n" the number has
    // 4 characters, so 4 spaces are added; a longer number is not cut.
    const qsizetype pad = std::max<qsizetype>(0, m_width - text.size());
    // Allocated once at its final length and left uninitialized, so the puts and fills below must
    // together write exactly that many characters.
    QString out(m_before.size() + pad + text.size() + m_after.size(), Qt::Uninitialized);
    QChar *p = out.data();
    auto put = [&p](const QChar *from, qsizetype n) {
        std::copy(from, from + n, p);
        p += n;
    };
    put(m_before.constData(), m_before.size());
    if (!m_left)
        p = std::fill_n(p, pad, QChar(u' '));
    // QChar holds a single char16_t, which is what lets the digit buffer be copied as QChars.
    put(reinterpret_cast<const QChar *>(text.constData()), text.size());
    if (m_left)
        p = std::fill_n(p, pad, QChar(u' '));
    put(m_after.constData(), m_after.size());
    return out;
}

QString pattern(Money amount, QStringView displayPattern)
{
    // The pattern is read anew on each call; a caller formatting many amounts can keep the
    // Compiled instead.
    return Compiled::pattern(displayPattern).apply(amount);
}

QString printf(Money amount, QStringView format)
{
    return Compiled::printf(format).apply(amount);
}

} // namespace MoneyFormat
