// Un_sftj: the charge statistics' own rules: which charges a period, doctor and payment select,
// their totals per invoice item and per charge item, and the texts of the printed period.
#pragma once

#include "Money.h"

#include <QDate>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class Connection;

// The charges a statistics counts: not voided, charged from the first moment of from up to the
// last of to, and, when given, of one payment text (exactly) and one doctor code.
struct ChargeCondition
{
    QDate from;
    QDate to;
    QString payment;                  // empty: every payment
    std::optional<QString> doctorCode; // none: every doctor
};

// A date as statements compare it with a charge's date and time: 'YYYY-MM-DD 00:00:00'.
QString StatementDateText(const QDate &date);
// The system's short date format, "YYYY-MM-DD".
QString ShortDateText(const QDate &date);
// The printed period: "从" from "到" to, both short dates.
QString StatisticsPeriodText(const QDate &from, const QDate &to);

// One invoice item's total; items missing from the invoice-item table are not listed.
struct InvoiceItemTotal
{
    QString fylb;
    std::optional<Money> fy; // none when every amount was empty
    QString mc;
};

// One charge item's totals over the lines; items missing from the charge items are not listed.
struct ChargeItemTotal
{
    QString bm;
    std::optional<Money> zl;
    std::optional<Money> fy;
    QString mc;
    QString yldw; // the item's unit DW
};

// Takes the charge items' totals one by one, in their order.
class ChargeItemReceiver
{
public:
    // At most this many items follow.
    virtual void expect(std::size_t items) = 0;
    virtual void take(QString &&bm, const std::optional<Money> &zl, const std::optional<Money> &fy, const QString &mc,
                      const QString &yldw) = 0;

protected:
    ~ChargeItemReceiver() = default;
};

// How the amounts and lines of the selected charges are read: through the charge numbers' index
// for each charge, every row once (a large part of all charges), the rows whose charge number
// lies between the smallest and the largest selected (charges near each other), or chosen by the
// charges selected.
enum class LineReading { Chosen, ByCharge, AllLines, NumberRange };

// The charges a condition selects, read once for both totals. Everything read between its
// making and its end sees the database as it was at the start, so the two totals agree.
class ChargeSelection
{
public:
    // Reads the charges (DatabaseError when the database refuses).
    ChargeSelection(Connection &connection, const ChargeCondition &condition,
                    LineReading reading = LineReading::Chosen);
    ~ChargeSelection();
    ChargeSelection(const ChargeSelection &) = delete;
    ChargeSelection &operator=(const ChargeSelection &) = delete;

    // Totals per invoice item over the charges' amounts not voided, by the item's code.
    std::vector<InvoiceItemTotal> invoiceItemTotals() const;
    // Totals per charge item over the charges' lines not voided, by the item's code.
    std::vector<ChargeItemTotal> chargeItemTotals() const;
    // The same totals given to receiver (a grid's rows made without the list).
    void chargeItemTotals(ChargeItemReceiver &receiver) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
