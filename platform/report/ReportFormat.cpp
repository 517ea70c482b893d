// Display formats of report texts.
#include "ReportFormat.h"

#include "MoneyFormat.h"

#include <QDateTime>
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
        auto digits = [&](int from, int n) {
            int v = 0;
            for (int i = from; i < from + n; ++i) {
                if (i >= s.size() || !s[i].isDigit())
                    return -1;
                v = v * 10 + s[i].digitValue();
            }
            return v;
        };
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
        i += n;
    }
    return out;
}

QString plainText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toDecimalText();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Money::fromDouble(value.toDouble()).toDecimalText();
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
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
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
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
    if (!value.isValid() || value.isNull())
        return {};
    if (format.isEmpty())
        return plainText(value);
    if (isDatePattern(format)) {
        if (const auto dt = toDateTime(value))
            return dt->toString(qtDatePattern(format));
        return plainText(value);
    }
    const auto amount = toMoney(value);
    if (!amount)
        return plainText(value);
    if (format.contains(u'%'))
        return MoneyFormat::printf(*amount, format);
    return MoneyFormat::pattern(*amount, format);
}

} // namespace ReportFormat
