// Un_qtsf: the invoice's report variables, answered alike by the charging window's save and by
// the charge query's reprint (un_cfcx) from what one invoice shows, and the choice of its template.
#pragma once

#include "Money.h"

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// One invoice item (ZD_FYLB, the charging window's work table MZ_FYTMP).
struct InvoiceItem
{
    QString code;               // BM
    QString name;               // MC
    Money amount;               // the item's amount in this charge; 0 when it has none
    std::int64_t percent = 100; // the discount percent in force (the work table's STATE)
};

// One prescription line as the invoice lists it.
struct InvoiceLine
{
    QString name;     // the charge item's name (MC)
    QString packing;  // its packing (GG, 规格)
    QString unit;     // its unit (DW)
    Money price;      // the price charged (DJ)
    Money listPrice;  // the list price: the charging window's CLZKJ, the stored YDJ
    Money quantity;   // ZL
    Money listAmount; // the charging window: quantity x list price; the reprint: the item's
                      // current sale price x quantity (SJFY)
    Money amount;     // the line amount: CL_FY, the stored FY
};

// What one invoice shows. The charging window fills it from the charge on screen, the reprint
// from the stored rows.
struct InvoiceContents
{
    QDate invoiceDate;          // "发票日期"; none (an emptied field) prints no date
    QString cashier;            // OperatorCode
    QString chargeNumber;       // SFID
    QString prescriptionNumber; // CFID as text
    QString name;               // XM
    QString payment;            // SFFS
    QString contractUnit;       // HTDW
    // The discount box was ticked: each item's amount is followed by "(percent%)". The reprint
    // never marks the percents.
    bool discountTicked = false;
    // The reprint: the prices charged left-aligned ("%-8.2n") instead of right-aligned
    // ("%8.2n"), and no percent marks whatever discountTicked says.
    bool reprint = false;
    Money total;
    // AmountDigits as SplitAmountDigits left them for this total (copy the shared array).
    std::array<QString, 11> digits;
    std::vector<InvoiceItem> items; // every invoice item, in code order
    std::vector<InvoiceLine> lines; // in the grid's order, the rounding line included
};

// The answer to one variable that an invoice template asks, by its whole name with the double
// quotes ("\"_XM\"", "\"01\"", "\"FY2\""), compared exactly and case-sensitively; no value for
// a name that is none of the invoice's (the report prints it empty).
//  - "_Y" "%4.4d", "_M" and "_D" "%2.2d" of the invoice date; "_SFY", "_XH", "_XLH", "_XM",
//    "_JSFS" as given; "_WAN" "_QIAN" "_BAI" "_SHI" "_YUAN" "_JUE" "_FEN" digits slots 3 to 7,
//    9 and 10; "_XX" the total "%.2n"; "_DX" the total in capital numerals; "HTDW" the unit.
//  - an item's code: its amount "%.2n" (with "(90%)" when marked), empty when 0;
//  - "FY1" up to "FYn" (n items): the items with an amount, in code order, each its name padded
//    with blanks to 8 bytes of code page 936 and its amount "%8.2n" (and the mark); the numbers
//    after the last such item empty;
//  - "CFNRList" name and packing, "CFDJList" price "%8.2n" ("%-8.2n" in the reprint),
//    "CFGG" list price, "CFSLList" quantity without trailing zeros and unit, "CFJEList" list
//    amount, "CFSFList" amount, each "%-8.2n" where not said: one entry per line, each followed
//    by CR LF.
// The fixed names are compared first, then the items' codes, then the numbered names, then
// the lists.
std::optional<QString> InvoiceVariable(const InvoiceContents &invoice, const QString &name);

// The template an invoice prints from: invoiceReport (the InvoiceReport setting), except that
// "SFFPZJ.rmf" prints as its companion "SFFPZK.rmf" for a charge without discount (the charging
// window: the discount box clear; the reprint: no contract unit).
QString InvoiceTemplateKey(const QString &invoiceReport, bool discounted);
