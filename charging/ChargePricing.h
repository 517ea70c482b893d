// Un_qtsf: the pricing of prescription lines and the charging window's look-ups that need no
// window: a line's item by what was typed, an item by its code, the percent of an invoice item,
// a contract unit's percents, and a patient's open deposits.
#pragma once

#include "Money.h"

#include <QString>
#include <cstdint>
#include <optional>

class DataSet;
class Query;

// A discounted unit price: the list price times percent / 100, to four decimals, ties to even.
Money DiscountedPrice(Money listPrice, std::int64_t percent);

// A line amount: price times quantity, exactly, rounded to the cent with ties to even
// (0.125 gives 0.12, 0.375 gives 0.38, 1.015 gives 1.02).
Money LineAmount(Money price, Money quantity);
// Whether price x quantity is an amount the currency holds (a line's amount no save could keep
// is refused where it is typed, not wrapped).
bool LineAmountFits(Money price, Money quantity);

// A charge item (ZD_YP) as the line entry and the line's shown fields read it.
struct ChargeItem
{
    QString code;          // BM
    QString name;          // MC
    QString alternateCode; // DH
    QString unit;          // DW
    QString packing;       // GG (规格)
    QString invoiceItem;   // FYLB
    Money price;           // DJ, 0 when empty
};

// The charge item whose code (BM) is code; none when no item has it (a line left holding typed
// text, which the compute and the save must refuse).
std::optional<ChargeItem> LookUpChargeItem(Query &query, const QString &code);

// What a text typed into a line's code cell names: the items whose alternate code, code, name or
// mnemonic equals it. count is 0, 1, or 2 for "more than one"; item is set when count is 1.
struct LineMatch
{
    int count = 0;
    ChargeItem item;
};
LineMatch MatchLineText(Query &query, const QString &text);

// The percent applied to a line's price: 100 while the discount box is clear; while it is ticked
// the STATE of the work-table row (MZ_FYTMP) of the invoice item, and 100 when the invoice item
// has no row there or its percent is empty.
std::int64_t DiscountPercent(bool discountTicked, const DataSet &workTable, const QString &invoiceItem);

// Writes a contract unit's percents (MZ_DWZK, in their order) into the work table's cache: each
// invoice item the unit lists takes the unit's percent as a whole number (ties to even); the
// others keep theirs, and so does an item whose listed percent is empty. query reads the rows.
void ApplyUnitPercents(Query &query, DataSet &workTable, std::int64_t unitId);

// The open deposits of a patient: the sum of FY over the charges of that exact name marked "0"
// in FPH and not voided (STATE 2); 0 when there are none.
Money OpenDepositTotal(Query &query, const QString &name);
