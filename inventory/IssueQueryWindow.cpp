// Un_xscx: the goods issue query "出库单查询": every issue voucher, open and confirmed, by its
// issue date; the lines of the one selected, reprinted from "CKD.rmf" as the issue entry prints.
#include "IssueQueryWindow.h"

TFrm_xscx *Frm_xscx = nullptr;

namespace {

VoucherQuerySetup issueQuery()
{
    const QString money = QStringLiteral("#,##0.00");
    return {
        .kind = VoucherKind::Issue,
        .objectName = "Frm_xscx",
        .caption = "出库单查询",
        .dateLabel = "出库日期",
        .listColumns = {GridColumn(QStringLiteral("DH"), QStringLiteral("出库单号"), 130),
                        GridColumn(QStringLiteral("BZ"), QStringLiteral("备注"), 140)},
        .lineSql = "SELECT GOODSID,QTY,SPRICE,(QTY*SPRICE) AS clJE FROM OUTDSTORE WHERE DH=:dh",
        .quantityFields = {QStringLiteral("QTY")},
        .lineGridName = "DBGridEh2",
        .lineColumns = {GridColumn(QStringLiteral("GOODSID"), QStringLiteral("编码"), 80).footer(QStringLiteral("合计")),
                        GridColumn(QStringLiteral("lkname"), QStringLiteral("名称"), 200),
                        GridColumn(QStringLiteral("QTY"), QStringLiteral("数量"), 70).sum(),
                        GridColumn(QStringLiteral("SPRICE"), QStringLiteral("单价"), 80).format(money),
                        GridColumn(QStringLiteral("clJE"), QStringLiteral("金额"), 90).format(money).sum()},
        .reportKey = "CKD.rmf",
        // One template for the entry window and this one: the lines go under the entry's name.
        .reportDataSet = "ADOQD",
    };
}

} // namespace

TFrm_xscx::TFrm_xscx(QWidget *owner) : VoucherQueryWindowBase(owner, issueQuery())
{
    lines().addLookupField(QStringLiteral("lkname"), QStringLiteral("GOODSID"), &goods(), QStringLiteral("BM"),
                           QStringLiteral("MC"));
    setInstance(Frm_xscx);
}

std::optional<QString> TFrm_xscx::RMReport1GetValue(const QString &name) const
{
    if (auto answer = headerVariable(name))
        return answer;
    if (name == u"\"CZY1\"")
        return QString();
    if (name == u"\"BZ\"")
        return voucherText(QStringLiteral("BZ"));
    return std::nullopt;
}
