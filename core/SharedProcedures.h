// Un_proc: amount, rounding and rights-mask procedures that the windows of every subsystem share.
#pragma once

#include "AppError.h"
#include "Money.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <cstdint>

// A text that is no number where a number is required.
class ConversionError : public AppError
{
public:
    using AppError::AppError;
};

// The capital numerals of the last amount split for the invoice boxes. Slot 0 is always "零",
// slots 1 to 7 the places from millions down to units, slot 8 (the point) stays empty, slots 9
// and 10 the tenths and hundredths. Written only by SplitAmountDigits; each call overwrites it.
extern std::array<QString, 11> AmountDigits;

// Rounding adjustment of a charge total, in fen.
// mode: 0 half up, 1 up, 2 down (any other mode adjusts nothing); unitFen: the rounding unit in
// fen (a unit of zero or less adjusts nothing).
// The result is a Money whose value *in yuan* equals the number of fen: Money::fromYuan(-4) means
// "minus 4 fen". Callers divide it by 100 to get yuan, then add it to the total for modes 0 and 1
// and subtract it for mode 2. Example, unit 10 fen: 12.34 gives -4 (mode 0), 6 (mode 1), 4 (mode 2).
Money RoundingAdjustment(int mode, int unitFen, Money amount);
Money RoundingAdjustment(int mode, int unitFen, double amount);

// A typed amount: empty gives 0; a leading "-" makes it negative; every character other than
// the digits and "." is dropped; an empty remainder gives 0. The result is rounded half-even to
// four decimals. A remainder that is no number ("1.2.3", ".") throws ConversionError.
Money TextToAmount(const QString &text);

// The amount in Chinese capital numerals for invoices, from the hundred millions down
// ("零亿零仟零佰零拾零万零仟壹佰元" for 100), "负" in front of a negative amount.
// The amount is first rounded to the cent, ties to even.
QString AmountInCapitals(Money amount);
QString AmountInCapitals(double amount);

// Fills AmountDigits with the capital numerals of the amount's places (sign dropped, rounded
// to the cent, ties to even). Places above the millions have no slot and are not shown.
void SplitAmountDigits(Money amount);
void SplitAmountDigits(double amount);

// Bit n (0 to 31) of a rights mask, 0 or 1; 0 for any other n.
int GetRightBit(std::int32_t mask, int n);
// The mask with bit n set (value 1) or cleared (any other value); unchanged when the bit already
// has that state or n is outside 0 to 31.
std::int32_t SetRightBit(std::int32_t mask, int n, int value);

class DataSet;
class Query;

// Runs one statement on query (closing it and replacing its text), the outside values bound as
// parameters in order. False, showing nothing, when the database raises any error.
bool RunSql(Query &query, const QString &sql, const QVariantList &params = {});

// Runs one statement as RunSql does, but a database error reaches the caller; returns the
// number of rows it changed.
int ExecSql(Query &query, const QString &sql, const QVariantList &params = {});

// Opens query on sql (closing it and replacing its text), the outside values bound as
// parameters in order. A database error reaches the caller.
void OpenSql(Query &query, const QString &sql, const QVariantList &params = {});

// True when sql, opened on query with params bound, gives a row; query is closed again
// whatever happens. A database error reaches the caller.
bool HasRows(Query &query, const QString &sql, const QVariantList &params = {});

// Closes a scratch query when the scope is left, whatever way.
class CloseOnExit
{
public:
    explicit CloseOnExit(Query &query) : m_query(query) {}
    ~CloseOnExit();
    CloseOnExit(const CloseOnExit &) = delete;
    CloseOnExit &operator=(const CloseOnExit &) = delete;

private:
    Query &m_query;
};

// Display formats by field name: "#,##0.00" with money set, else "YYYY.MM.DD"; missing names
// are skipped.
void SetDisplayFormats(DataSet &query, const QStringList &fieldNames, bool money);
