// Display formats of report texts: amount patterns ("#,##0.00", "%.2n") and date patterns
// ("YYYY.MM.DD", "YYYY-MM-DD HH:NN:SS"), applied to a raw field or aggregate value.
#pragma once

#include "Money.h"
#include "MoneyFormat.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace ReportFormat {

// The value as an amount: numbers and decimal text ("12.5") give one; anything else none.
std::optional<Money> toMoney(const QVariant &value);

// The value shown through format. An empty format gives the plain text (amounts as decimal
// text without trailing zeros, dates as "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD"). A null value
// gives an empty text; a value the format cannot read (text under an amount format) stays as it is.
QString apply(const QVariant &value, const QString &format);

// True when format is a date pattern (holds Y or D), false for amount patterns.
bool isDatePattern(const QString &format);

// A format read once and applied to many values alike (every row of a report object): the same
// texts as apply(value, format).
class Formatter
{
public:
    Formatter() = default;
    explicit Formatter(const QString &format);

    bool isEmpty() const { return m_kind == Kind::Plain; }
    QString apply(const QVariant &value) const;
    // An amount (a sum) through the format; decimal text when the format is empty or a date's.
    QString apply(Money amount) const;

private:
    enum class Kind { Plain, Date, Amount };
    // One piece of a date pattern: a literal text, or a field ('y', 'M', 'd', 'H', 'm', 's')
    // of so many digits.
    struct DatePart
    {
        char field = 0;
        int digits = 0;
        QString literal;
    };
    QString formatDate(const QDateTime &dt) const;

    Kind m_kind = Kind::Plain;
    QString m_qtPattern; // dates past what the parts cover go through Qt
    std::vector<DatePart> m_date;
    bool m_dateByQt = false;
    MoneyFormat::Compiled m_amount = MoneyFormat::Compiled::pattern(u"");
};

} // namespace ReportFormat
