// Un_qtsf: the numbering of outpatients, prescriptions and charges: the counters "MZH", "CFID" and
// "SFID" of ZD_CONFIG, each number drawn by one statement, given back, and the charging clock.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

class Query;

// What a drawing gave: the number, or the message that names the counter when it failed.
struct DrawnNumber
{
    bool ok = false;
    QString number; // "MZH", "CFID": the decimal value; "SFID": the charge number
    QString error;  // the message to show when not ok
};

// The charge number of a day's sequence: four-digit year, two-digit month and day, then the
// sequence zero-padded to at least four digits ("202403050001"; "2024030510000").
QString ChargeNumber(const QDate &day, qint64 sequence);

// What a counter numbers, as the cashier reads it ("门诊号", "处方号", "收费号").
QString CounterName(const QString &key);

// Draws the next number of a counter ("MZH", "CFID" or "SFID") on query's connection. One
// statement increments the counter and reads the new value back, so two drawers, on any
// connections, never get the same number. The "SFID" sequence restarts at 1 (and the counter
// takes today's day of the month) when the day stored with it is not today's. A missing counter
// row or a failed write draws nothing and says which counter failed.
DrawnNumber DrawNumber(Query &query, const QString &key, const QDate &today);

// Gives the last drawn number of a counter back (its value minus one, whatever the day); false
// when the database refused.
bool GiveNumberBack(Query &query, const QString &key);

// Gives number, drawn from the counter key, back only while it is still the counter's last: a
// number another workstation drew after it stays, so the counter never goes back below a
// number in use (a gap is left instead). For "SFID", number is the charge number and its day
// must still be the counter's. False only when the database refused.
bool GiveNumberBack(Query &query, const QString &key, const QString &number);

// The clock of the charging: the time a charge is opened and the day of its number. Tests may
// set a clock of their own (null: the system clock again).
QDateTime ChargeClockNow();
void SetChargeClock(std::function<QDateTime()> clock);
