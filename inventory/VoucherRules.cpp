// Un_xsd, Un_rksr: the voucher kinds, the number a new voucher gets and the open vouchers that
// may be reopened.
#include "VoucherRules.h"

#include "SharedProcedures.h"
#include "SharedVariables.h"

const VoucherEntryKind IssueVoucher{QStringLiteral("CK"), QStringLiteral("OUTMSTORE"), QStringLiteral("OUTDSTORE"),
                               psIssue, QStringLiteral("CKD.rmf")};
const VoucherEntryKind ReceiptVoucher{QStringLiteral("RK"), QStringLiteral("INMSTORE"), QStringLiteral("INDSTORE"),
                                 psReceipt, QStringLiteral("RKD.rmf")};

namespace {

// Enough for any run of numbers a lost counter step can leave; the loop ends even if the
// counter cannot move.
constexpr int kMaxPassedOver = 100;

bool isStored(TDMjxc &module, const VoucherEntryKind &kind, const QString &number)
{
    try {
        return IsStoredVoucher(module, kind, number);
    } catch (const std::exception &) {
        return false; // the save will say what is wrong
    }
}

} // namespace

bool IsStoredVoucher(TDMjxc &module, const VoucherEntryKind &kind, const QString &number)
{
    return HasRows(module.aTmpQry, QStringLiteral("SELECT DH FROM %1 WHERE DH = ?").arg(kind.headerTable), {number});
}

QString PeekVoucherNumber(TDMjxc &module, const VoucherEntryKind &kind)
{
    QString number = module.NextBillNo(false, kind.billKind);
    for (int i = 0; i < kMaxPassedOver && !number.isEmpty() && isStored(module, kind, number); ++i) {
        module.NextBillNo(true, kind.billKind);
        const QString next = module.NextBillNo(false, kind.billKind);
        if (next == number)
            break; // the counter did not move
        number = next;
    }
    return number;
}

QString OpenVoucherNumber(TDMjxc &module, const VoucherEntryKind &kind, const QString &typed)
{
    Query &qry = module.aTmpQry;
    CloseOnExit closer(qry);
    OpenSql(qry, QStringLiteral("SELECT DH FROM %1 WHERE DH = ? AND STATE = 0").arg(kind.headerTable), {typed});
    if (qry.isEmpty())
        return QString();
    qry.first();
    return qry.fieldByName(u"DH").asString();
}

std::optional<QString> VoucherPrintVariable(const QString &name, const QString &number,
                                            const std::optional<QDate> &day)
{
    if (name == u"\"DH\"")
        return number;
    if (name == u"\"RQ\"")
        return day ? day->toString(QStringLiteral("yyyy-MM-dd")) : QString();
    if (name == u"\"CZY\"")
        return OperatorCode;
    if (name == u"\"CZY1\"")
        return QString();
    return std::nullopt;
}
