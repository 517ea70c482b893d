// Locale-free amount formatting. Display rounding is half away from zero, as the original's
// formatting routines rounded; the stored value is never changed by it.
#include "MoneyFormat.h"

namespace {

QString digitsOf(Money amount, int decimals, int minIntegerDigits, bool thousands)
{
    std::int64_t units = amount.units();
    const bool negative = units < 0;
    std::uint64_t a = negative ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
    std::uint64_t step = 1;
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    std::uint64_t scaled = (a + step / 2) / step; // half away from zero, on the magnitude
    std::uint64_t pow10 = 1;
    for (int i = 0; i < decimals; ++i)
        pow10 *= 10;
    const std::uint64_t whole = scaled / pow10;
    const std::uint64_t frac = scaled % pow10;

    QString intPart = QString::number(whole);
    if (whole == 0 && minIntegerDigits == 0)
        intPart.clear();
    while (intPart.size() < minIntegerDigits)
        intPart.prepend(u'0');
    if (thousands) {
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, u',');
    }
    QString s = intPart;
    if (decimals > 0)
        s += u'.' + QString::number(frac).rightJustified(decimals, u'0');
    if (negative && scaled != 0)
        s.prepend(u'-');
    return s;
}

} // namespace

namespace MoneyFormat {

QString pattern(Money amount, QStringView displayPattern)
{
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < displayPattern.size(); ++i) {
        const QChar c = displayPattern[i];
        if (c == u'#' || c == u'0' || c == u',' || (c == u'.' && first >= 0)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return displayPattern.toString();
    const QStringView body = displayPattern.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(u'.');
    const QStringView intSpec = point < 0 ? body : body.left(point);
    const QStringView fracSpec = point < 0 ? QStringView() : body.mid(point + 1);
    const int decimals = int(std::min<qsizetype>(4, fracSpec.count(u'0') + fracSpec.count(u'#')));
    const int minInt = int(intSpec.count(u'0'));
    const bool sep = intSpec.contains(u',');
    return displayPattern.left(first).toString() + digitsOf(amount, decimals, minInt, sep)
        + displayPattern.mid(last + 1).toString();
}

QString printf(Money amount, QStringView format)
{
    const qsizetype pct = format.indexOf(u'%');
    if (pct < 0)
        return format.toString();
    qsizetype i = pct + 1;
    bool left = false;
    if (i < format.size() && format[i] == u'-') {
        left = true;
        ++i;
    }
    int width = 0;
    while (i < format.size() && format[i].isDigit())
        width = width * 10 + format[i++].digitValue();
    int decimals = 2;
    if (i < format.size() && format[i] == u'.') {
        ++i;
        decimals = 0;
        while (i < format.size() && format[i].isDigit())
            decimals = decimals * 10 + format[i++].digitValue();
    }
    if (i >= format.size() || (format[i] != u'n' && format[i] != u'f'))
        return format.toString();
    const bool sep = format[i] == u'n';
    QString text = digitsOf(amount, std::min(decimals, 4), 1, sep);
    if (text.size() < width)
        text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
    return format.left(pct).toString() + text + format.mid(i + 1).toString();
}

} // namespace MoneyFormat
