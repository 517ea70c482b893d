// Amount texts as the windows and reports show them, independent of the system locale.
#pragma once

#include "Money.h"

#include <QString>
#include <QStringView>

namespace MoneyFormat {

// A display pattern such as "#,##0.00" or "##0.00": ',' turns on thousands separators, the
// zeros after '.' give the decimals, the zeros before it the minimum integer digits; any other
// characters before or after the digits are copied as they stand ("￥#,##0.00").
QString pattern(Money amount, QStringView displayPattern);

// The printf-like "%n" forms of the original: "%.2n" (1234.5 -> "1,234.50"), "%-.2n" (the same),
// "%8.2n" (right-aligned in at least 8 characters) and "%-8.2n" (left-aligned).
// The format may carry literal text around the one conversion ("YS:%-.2n", "￥%.2n").
QString printf(Money amount, QStringView format);

// Shortcuts for the two most common forms.
inline QString thousands(Money amount) { return pattern(amount, u"#,##0.00"); }

// A display pattern or a "%n" form read once, to format many amounts alike (a report's column).
class Compiled
{
public:
    static Compiled pattern(QStringView displayPattern);
    static Compiled printf(QStringView format);
    QString apply(Money amount) const;

private:
    QString m_before; // the text before the digits; the whole text when there are none
    QString m_after;
    bool m_digits = false;
    int m_decimals = 2;
    int m_minInteger = 1;
    bool m_thousands = false;
    int m_width = 0; // printf: the least width, padded on the left or (m_left) on the right
    bool m_left = false;
};

} // namespace MoneyFormat
