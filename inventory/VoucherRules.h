// Un_xsd, Un_rksr: what a goods issue or receipt voucher is stored as, the number a new one gets
// and which stored vouchers may be reopened: the rules of the voucher windows that need no window.
#pragma once

#include "InventoryDataModule.h"

#include <QDate>
#include <QString>
#include <optional>

class TDMjxc;

// One kind of voucher: its number counter, its tables, its posting and its printed form.
struct VoucherEntryKind
{
    QString billKind;    // the ACCOPTION counter: "CK", "RK"
    QString headerTable; // one row per voucher: OUTMSTORE, INMSTORE
    QString lineTable;   // its lines: OUTDSTORE, INDSTORE
    TPostKind postKind;
    QString templateKey; // the ZDBB template: "CKD.rmf", "RKD.rmf"
};

extern const VoucherEntryKind IssueVoucher;
extern const VoucherEntryKind ReceiptVoucher;

// The number a new voucher of kind gets: the counter's next number, peeked without reserving
// it. A number some voucher already holds (its save was stored, but the program ended before
// the counter moved on) is passed over, the counter moving past it, so a new voucher never
// takes a stored one's number. Empty when the counter cannot be read.
QString PeekVoucherNumber(TDMjxc &module, const VoucherEntryKind &kind);

// True when a voucher of kind is stored under number. A database error reaches the caller.
bool IsStoredVoucher(TDMjxc &module, const VoucherEntryKind &kind, const QString &number);

// The stored number of the open voucher (STATE 0) that typed names, as the database writes it;
// empty when typed names no voucher, or a confirmed one. A database error reaches the caller.
QString OpenVoucherNumber(TDMjxc &module, const VoucherEntryKind &kind, const QString &typed);

// The variables every printed voucher and count sheet answers alike: "DH" its number, "RQ" its
// day as "yyyy-MM-dd", "CZY" the signed-in operator, "CZY1" empty; nullopt for any other name.
std::optional<QString> VoucherPrintVariable(const QString &name, const QString &number,
                                            const std::optional<QDate> &day);
