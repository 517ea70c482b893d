// Un_pdsr, Un_pdsh: what the count entry and the count confirmation share: the bulk load's
// statement and limit, a sheet's lines with their gain or loss, and the gain-or-loss rule.
#pragma once

#include "Money.h"

#include <QString>
#include <QVariant>

// The most goods one bulk load takes; a wider code range is refused.
constexpr int MaxBulkLoadGoods = 80;

// The goods of a bulk load: code and sale price (returned as JJ) of every charge item whose code
// lies from the first code to the last, both included, compared as text; two parameters.
extern const QString BulkLoadSql;

// The open sheets, one row each.
extern const QString OpenCountSheetsSql;

// The lines of one sheet (one parameter, the number) with their difference YK = SJQTY - DNQTY
// and its value JE = YK x PRICE; both are empty where nothing was counted.
extern const QString CountLinesSql;

// What a line's difference makes it: the difference rounded to a whole number, ties to even,
// above 0 a gain, below 0 a loss; an empty difference is neither.
enum class CountDifference { Even, Gain, Loss };
CountDifference DifferenceOf(const QVariant &difference);
