// Un_sfjs: the cashier settlement's own rules: the amounts to hand over, their panel text, the
// payment kind and state texts of the list, and its statements.
#pragma once

#include "Money.h"

#include <QString>

// The amounts a cashier hands over: cash (the charges paid exactly "现金") and everything else.
struct SettlementAmounts
{
    Money cash;
    Money other;

    // Counts one charge by its payment text and its amount due (SSFY, after a deposit).
    void add(const QString &payment, Money due);
};

// The panel's text before the first summary.
QString SettlementCaption();
// "应交金额:现金￥50.00;其他￥115.00": two decimals and thousands separators.
QString SettlementText(const SettlementAmounts &amounts);

// The list's "收费方式" column from the deposit mark FPH and the payment SFFS: "收押金" for an
// open deposit, "押金被冲" for a deposit a later charge closed, "结算押金" for the cash charge
// that closed it, "现金收费" for every other charge (charges on account included).
QString PaymentKindText(const QString &fph, const QString &payment);

// The text of a charge state: "收费", "结算", "作废"; empty for any other value.
QString ChargeStateText(qint64 state);

// The charges the signed-in cashier has not handed over yet (the cashier bound), by CFID.
QString SettlementListSql();
// One charge's amounts per invoice item, with the item's name (the charge number bound).
QString SettlementAmountsSql();
// One charge's lines with the item's name and unit (the charge number bound).
QString SettlementLinesSql();
// Marks every charge of the cashier not handed over yet as settled (the cashier bound).
QString HandOverSql();
