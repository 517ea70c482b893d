// Un_sfjs: the cashier settlement's own rules.
#include "CashierSettlement.h"

#include "MoneyFormat.h"

// Sorts charges into cash and other amounts, words the list's texts and supplies the statements a
// caller runs. SettlementListSql and HandOverSql both select by STATE = 0 and CZRY, so their
// conditions must stay alike for the update to mark the charges the list shows. Once it has run,
// those charges drop out of the list.
void SettlementAmounts::add(const QString &payment, Money due)
{
    // Only the exact payment text counts as cash; a deposit, an account or a typed text is other.
    if (payment == u"现金")
        cash += due;
    else
        other += due;
}

QString SettlementCaption()
{
    return QStringLiteral("应缴金额:");
}

QString SettlementText(const SettlementAmounts &amounts)
{
    return QStringLiteral("应交金额:现金") + MoneyFormat::printf(amounts.cash, u"￥%.2n")
           + QStringLiteral(";其他") + MoneyFormat::printf(amounts.other, u"￥%.2n");
}

QString PaymentKindText(const QString &fph, const QString &payment)
{
    // The three tests exclude one another, so their order is free. FPH "0" with "现金" matches none
    // of them and ends in the last line.
    if (fph == u"0" && payment == u"押金")
        return QStringLiteral("收押金");
    if (fph == u"1" && payment == u"押金")
        return QStringLiteral("押金被冲");
    if (fph == u"1" && payment == u"现金")
        return QStringLiteral("结算押金");
    return QStringLiteral("现金收费");
}

QString ChargeStateText(qint64 state)
{
    switch (state) {
    case 0: return QStringLiteral("收费");
    case 1: return QStringLiteral("结算");
    // HandOverSql writes 1.
    case 2: return QStringLiteral("作废");
    default: return QString();
    }
}

QString SettlementListSql()
{
    return QStringLiteral("SELECT SFID, SFFS, CFID, XM, YS, FY, STATE, XB, RQ, CZRY, FPH, SSFY "
                          "FROM MZ_SF WHERE STATE = 0 AND CZRY = ? ORDER BY CFID");
}

QString SettlementAmountsSql()
{
    // An amount whose FYLB has no row in ZD_FYLB drops out of this join.
    return QStringLiteral("SELECT A.FYLB, A.FY, B.BM, B.MC AS FYMC FROM MZ_FY A, ZD_FYLB B "
                          "WHERE A.FYLB = B.BM AND A.SFID = ? ORDER BY B.BM");
}

QString SettlementLinesSql()
{
    // By the charge number: prescription numbers start again after a purge.
    return QStringLiteral("SELECT A.BM, A.FY, A.DJ, A.ZL, B.MC, B.DW AS YLDW FROM MZ_CF A, ZD_YP B "
                          "WHERE A.BM = B.BM AND A.SFID = ? ORDER BY A.BM");
}

QString HandOverSql()
{
    return QStringLiteral("UPDATE MZ_SF SET STATE = 1 WHERE STATE = 0 AND CZRY = ?");
}
