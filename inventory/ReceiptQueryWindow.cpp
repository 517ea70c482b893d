// Un_rkcx: the goods receipt query "入库单查询": every receipt with a known supplier, open and
// confirmed, by its receipt date and supplier; the lines of the one selected with cost and sale
// prices, reprinted from "RKD.rmf" as the receipt entry prints.
#include "ReceiptQueryWindow.h"

TFrm_rkcx *Frm_rkcx = nullptr;

namespace {

VoucherQuerySetup receiptQuery()
{
    const QString money = QStringLiteral("#,##0.00");
    return {
        .kind = VoucherKind::Receipt,
        .objectName = "Frm_rkcx",
        .caption = "入库单查询",
        .dateLabel = "入库日期",
        .listColumns = {GridColumn(QStringLiteral("DH"), QStringLiteral("入库单号"), 130),
                        GridColumn(QStringLiteral("SHORTNAME"), QStringLiteral("供应商"), 140)},
        .lineSql = "SELECT GOODSID,QTY,PRICE, (QTY*PRICE) as clJE FROM INDSTORE  WHERE DH=:dh",
        .quantityFields = {QStringLiteral("QTY")},
        .lineGridName = "DBGridEh3",
        .lineColumns = {GridColumn(QStringLiteral("GOODSID"), QStringLiteral("编码"), 80).footer(QStringLiteral("合计")),
                        GridColumn(QStringLiteral("lkmc"), QStringLiteral("名称"), 160),
                        GridColumn(QStringLiteral("PRICE"), QStringLiteral("单价|进价"), 70).format(money),
                        GridColumn(QStringLiteral("clSPRice"), QStringLiteral("单价|售价"), 70).format(money),
                        GridColumn(QStringLiteral("clCJ"), QStringLiteral("单价|差价"), 70).format(money),
                        GridColumn(QStringLiteral("QTY"), QStringLiteral("数量"), 60).sum(),
                        GridColumn(QStringLiteral("clJE"), QStringLiteral("金额|进货"), 80).format(money).sum(),
                        GridColumn(QStringLiteral("clLRJE"), QStringLiteral("金额|销售"), 80).format(money)},
        .reportKey = "RKD.rmf",
        // One template for the entry window and this one: the lines go under the entry's name.
        .reportDataSet = "ADOQD",
    };
}

} // namespace

TFrm_rkcx::TFrm_rkcx(QWidget *owner) : VoucherQueryWindowBase(owner, receiptQuery())
{
    lines().addLookupField(QStringLiteral("lkmc"), QStringLiteral("GOODSID"), &goods(), QStringLiteral("BM"),
                           QStringLiteral("MC"));
    for (const char *name : {"clSPRice", "clCJ", "clLRJE"})
        lines().addCalculatedField(QLatin1String(name), FieldType::Money);
    lines().onCalcFields = [this](DataSet &d) { ADOQuery2CalcFields(d); };
    setInstance(Frm_rkcx);
}

void TFrm_rkcx::ADOQuery2CalcFields(DataSet &d)
{
    // A code the goods do not know sells at 0.
    const QVariant dj = goods().lookupValue(u"BM", d.fieldByName(u"GOODSID").value(), u"DJ");
    const Money sale = dj.metaType() == QMetaType::fromType<Money>() ? dj.value<Money>()
                       : dj.isValid()                                 ? Money::fromDouble(dj.toDouble())
                                                                      : Money();
    const Money cost = d.fieldByName(u"PRICE").asMoney();
    const Money qty = Money::fromDouble(d.fieldByName(u"QTY").asDouble());
    d.fieldByName(u"clSPRice").setMoney(sale);
    d.fieldByName(u"clCJ").setMoney(sale - cost);
    d.fieldByName(u"clLRJE").setMoney(sale * qty);
}

std::optional<QString> TFrm_rkcx::RMReport1GetValue(const QString &name) const
{
    if (auto answer = headerVariable(name))
        return answer;
    if (name == u"\"CZY1\"")
        return voucherText(QStringLiteral("CKRY"));
    if (name == u"\"SP\"")
        return voucherText(QStringLiteral("SUPBM")) + voucherText(QStringLiteral("SHORTNAME"));
    return std::nullopt;
}
