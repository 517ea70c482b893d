// Display formats of report texts: amount patterns ("#,##0.00", "%.2n") and date patterns
// ("YYYY.MM.DD", "YYYY-MM-DD HH:NN:SS"), applied to a raw field or aggregate value.
#pragma once

#include "Money.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace ReportFormat {

// The value as an amount: numbers and decimal text ("12.5") give one; anything else none.
std::optional<Money> toMoney(const QVariant &value);

// The value shown through format. An empty format gives the plain text (amounts as decimal
// text without trailing zeros, dates as "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD"). A null value
// gives an empty text; a value the format cannot read (text under an amount format) stays as it is.
QString apply(const QVariant &value, const QString &format);

// True when format is a date pattern (holds Y or D), false for amount patterns.
bool isDatePattern(const QString &format);

} // namespace ReportFormat
