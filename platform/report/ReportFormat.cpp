// Display formats of report texts.
#include "ReportFormat.h"

#include "MoneyFormat.h"

#include <QDateTime>
#include <QVarLengthArray>
#include <cmath>

namespace ReportFormat {

namespace {

std::optional<QDateTime> toDateTime(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QString: {
        // The stored form "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", read by hand (Qt's parser is slow).
        const QString s = value.toString().trimmed();
        // Reads n digits starting at from. The -1 for a non-digit cannot come from real digits,
        // and in a month, day or time position it makes the QDate or QTime below invalid.
        auto digits = [&](int from, int n) {
            int v = 0;
            for (int i = from; i < from + n; ++i) {
                if (i >= s.size() || !s[i].isDigit())
                    return -1;
                v = v * 10 + s[i].digitValue();
            }
            return v;
        };
        // The length test must come first: it is what makes the fixed positions here and in the
        // time part safe to index. Text with fractional seconds or a zone suffix has another
        // length and is refused.
        if ((s.size() != 10 && s.size() != 19) || s[4] != u'-' || s[7] != u'-')
            return std::nullopt;
        const QDate d(digits(0, 4), digits(5, 2), digits(8, 2));
        QTime t(0, 0);
        if (s.size() == 19) {
            if (s[10] != u' ' || s[13] != u':' || s[16] != u':')
                return std::nullopt;
            t = QTime(digits(11, 2), digits(14, 2), digits(17, 2));
        }
        if (!d.isValid() || !t.isValid())
            return std::nullopt;
        return QDateTime(d, t, Qt::UTC);
    }
    default:
        return std::nullopt;
    }
}

// "YYYY.MM.DD HH:NN:SS" as the original wrote it -> Qt's "yyyy.MM.dd hh:mm:ss".
QString qtDatePattern(const QString &format)
{
    // Works on an upper-case copy, so "yyyy-mm-dd" and "YYYY-MM-DD" mean the same. For example
    // "YYYY年MM月" becomes yyyy'年'MM'月'.
    QString out;
    const QString up = format.toUpper();
    bool afterHour = false; // "HH:MM" means minutes, as the original read it
    for (qsizetype i = 0; i < up.size();) {
        auto run = [&](QChar c) {
            qsizetype n = 0;
            while (i + n < up.size() && up[i + n] == c)
                ++n;
            return n;
        };
        const QChar c = up[i];
        qsizetype n = 1;
        // A year or day ends the time part, so a following M is a month again: "HH:MM DD.MM"
        // becomes "HH:mm dd.MM".
        if (c == u'Y' || c == u'D')
            afterHour = false;
        if (c == u'Y') {
            n = run(c);
            out += n >= 4 ? QStringLiteral("yyyy") : QStringLiteral("yy");
        } else if (c == u'M' && afterHour) {
            n = run(c);
            out += n >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
        } else if (c == u'M') {
            n = run(c);
            out += n >= 2 ? QStringLiteral("MM") : QStringLiteral("M");
        } else if (c == u'D') {
            n = run(c);
            out += n >= 2 ? QStringLiteral("dd") : QStringLiteral("d");
        } else if (c == u'H') {
            n = run(c);
            out += n >= 2 ? QStringLiteral("HH") : QStringLiteral("H");
            afterHour = true;
        } else if (c == u'N') {
            n = run(c);
            out += n >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
        } else if (c == u'S') {
            n = run(c);
            out += n >= 2 ? QStringLiteral("ss") : QStringLiteral("s");
        } else if (c.isLetter()) {
            out += u'\'' + QString(format[i]) + u'\''; // other letters print as they stand
        } else {
            out += format[i];
        }
        // Skips the whole run, including letters beyond the longest field: "YYYYY" gives one
        // "yyyy" and nothing more.
        i += n;
    }
    return out;
}

// The text used when there is no format, or when the format cannot read the value.
QString plainText(const QVariant &value)
{
    // Money is a custom type without a constant id for the switch, so it is compared by meta type
    // first.
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toDecimalText();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Going through Money gives a floating-point value the same decimal form as a stored
        // amount.
        return Money::fromDouble(value.toDouble()).toDecimalText();
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A time of exactly midnight is taken as a date without a time, and only the date is
        // printed.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                         : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

} // namespace

std::optional<Money> toMoney(const QVariant &value)
{
    // Tested before the conversions, because a null variant can still carry a number type and
    // would then read as 0 instead of as no amount.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN needs the isfinite test, since comparing it with the limit is false. A number past
        // the limit gives no amount, so apply prints it as plain text.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e14)
            return std::nullopt;
        return Money::fromDouble(d);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const qlonglong n = value.toLongLong();
        // The same bound as for floating-point values; exactly 900000000000000 is still accepted.
        if (n > 900000000000000LL || n < -900000000000000LL)
            return std::nullopt;
        return Money::fromYuan(n);
    }
    case QMetaType::QString:
        return Money::parse(value.toString().trimmed());
    default:
        return std::nullopt;
    }
}

bool isDatePattern(const QString &format)
{
    return format.contains(u'Y', Qt::CaseInsensitive) || format.contains(u'D', Qt::CaseInsensitive);
}

QString apply(const QVariant &value, const QString &format)
{
    // Parses the format on each call; for many values under one format, keep a Formatter instead.
    return Formatter(format).apply(value);
}

Formatter::Formatter(const QString &format)
{
    // Leaves m_kind at Plain, which is what isEmpty() reports.
    if (format.isEmpty())
        return;
    if (!isDatePattern(format)) {
        m_kind = Kind::Amount;
        m_amount = format.contains(u'%') ? MoneyFormat::Compiled::printf(format)
                                         : MoneyFormat::Compiled::pattern(format);
        return;
    }
    // The pattern is read as Qt reads it: quoted text, and runs of a field's letter. A pattern
    // with quotes of its own is left to Qt.
    m_kind = Kind::Date;
    m_qtPattern = qtDatePattern(format);
    // Looks at the caller's format and not at m_qtPattern, because qtDatePattern adds quotes of
    // its own around other letters.
    if (format.contains(u'\'') || format.contains(u'"')) {
        m_dateByQt = true;
        return;
    }
    const QString &f = m_qtPattern;
    // Joins neighbouring literal pieces into one part; a new part starts only at the beginning or
    // after a field. "YYYY.MM.DD" thus ends as five parts: y4, ".", M2, ".", d2.
    auto literal = [&](const QString &text) {
        if (m_date.empty() || m_date.back().field)
            m_date.push_back(DatePart());
        m_date.back().literal += text;
    };
    for (qsizetype i = 0; i < f.size();) {
        const QChar c = f[i];
        if (c == u'\'') {
            ++i;
            if (i < f.size() && f[i] == u'\'') { // '' outside a quoted text
                literal(QStringLiteral("'"));
                ++i;
                continue;
            }
            QString text;
            while (i < f.size()) {
                if (f[i] == u'\'') {
                    if (i + 1 < f.size() && f[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    break;
                }
                text += f[i++];
            }
            // Steps over the closing quote; a quoted text left open simply runs to the end of the
            // pattern.
            if (i < f.size())
                ++i;
            literal(text);
            continue;
        }
        qsizetype run = 1;
        while (i + run < f.size() && f[i + run] == c)
            ++run;
        int used = 0;
        switch (c.unicode()) {
        // A value above 0 is the number of letters taken as one field, 0 makes the letter a
        // literal, and -1 hands the pattern to Qt. Letters of a run that are not taken are read
        // again on the next pass.
        case 'y': used = run >= 4 ? 4 : run >= 2 ? 2 : 0; break;
        case 'M': case 'd': used = run >= 3 ? -1 : int(run); break;
        case 'H': case 'm': case 's': used = int(std::min<qsizetype>(run, 2)); break;
        default: break;
        }
        if (used < 0) { // month and day names: Qt's own
            // The parts gathered so far may stay, as formatDate checks this flag before it looks
            // at them.
            m_dateByQt = true;
            return;
        }
        if (used == 0) {
            literal(QString(c));
            ++i;
            continue;
        }
        DatePart part;
        part.field = char(c.unicode());
        part.digits = used;
        m_date.push_back(part);
        i += used;
    }
}

QString Formatter::formatDate(const QDateTime &dt) const
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // The digit writer below handles at most four digits and no sign, so other years go to Qt.
    if (m_dateByQt || d.year() < 0 || d.year() > 9999)
        return dt.toString(m_qtPattern);
    QVarLengthArray<QChar, 64> out; // the text is made once, of its length
    // digits is a minimum width for one-digit fields: month 3 under "M" prints "3" and month 12
    // prints "12", while under "MM" month 3 prints "03".
    auto number = [&](int n, int digits) {
        if (digits >= 4)
            out.append(QChar(u'0' + n / 1000 % 10));
        if (digits >= 3)
            out.append(QChar(u'0' + n / 100 % 10));
        if (digits >= 2 || n >= 10)
            out.append(QChar(u'0' + n / 10 % 10));
        out.append(QChar(u'0' + n % 10));
    };
    for (const DatePart &p : m_date) {
        switch (p.field) {
        // A two-digit year keeps its leading zero: 2005 gives 5 after the remainder and prints as
        // "05".
        case 'y': number(p.digits == 4 ? d.year() : d.year() % 100, p.digits); break;
        case 'M': number(d.month(), p.digits); break;
        case 'd': number(d.day(), p.digits); break;
        case 'H': number(t.hour(), p.digits); break;
        case 'm': number(t.minute(), p.digits); break;
        case 's': number(t.second(), p.digits); break;
        // Literal parts have field 0 and arrive here.
        default: out.append(p.literal.constData(), p.literal.size()); break;
        }
    }
    return QString(out.constData(), out.size());
}

QString Formatter::apply(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (m_kind) {
    case Kind::Plain:
        return plainText(value);
    case Kind::Date:
        // A value that is no date, such as a remark in a date column, is printed as it stands and
        // not dropped.
        if (const auto dt = toDateTime(value))
            return formatDate(*dt);
        return plainText(value);
    case Kind::Amount:
        if (const auto amount = toMoney(value))
            return m_amount.apply(*amount);
        return plainText(value);
    }
    return plainText(value);
}

QString Formatter::apply(Money amount) const
{
    // Skips the QVariant round trip for sums that are already Money.
    return m_kind == Kind::Amount ? m_amount.apply(amount) : amount.toDecimalText();
}

} // namespace ReportFormat
