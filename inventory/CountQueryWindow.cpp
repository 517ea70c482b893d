// Un_pdcx: the count sheet query "盘点单查询": every count sheet, open and confirmed, with a line
// counted on the chosen days; the lines of the one selected with their differences, reprinted
// from "PDD.rmf" as the count confirmation prints.
#include "CountQueryWindow.h"

#include <QDate>

TFrm_pdcx *Frm_pdcx = nullptr;

namespace {

VoucherQuerySetup countQuery()
{
    return {
        .kind = VoucherKind::Count,
        .objectName = "Frm_pdcx",
        .caption = "盘点单查询",
        .dateLabel = "盘点日期",
        .listColumns = {GridColumn(QStringLiteral("DH"), QStringLiteral("盘点单号"), 150)},
        .lineSql = "SELECT GOODSID,DNQTY,PRICE,(SJQTY-DNQTY)*PRICE as JE, SJQTY,(SJQTY-DNQTY )  as YK "
                   "FROM PDSTORE WHERE DH=:dh",
        .quantityFields = {QStringLiteral("DNQTY"), QStringLiteral("SJQTY"), QStringLiteral("YK")},
        .lineGridName = "DBGridEh2",
        .lineColumns = {GridColumn(QStringLiteral("GOODSID"), QStringLiteral("编码"), 80).footer(QStringLiteral("合计")),
                        GridColumn(QStringLiteral("lkname"), QStringLiteral("名称"), 140),
                        GridColumn(QStringLiteral("lkgg"), QStringLiteral("规格"), 95),
                        GridColumn(QStringLiteral("DNQTY"), QStringLiteral("账面数量"), 70).sum(),
                        GridColumn(QStringLiteral("PRICE"), QStringLiteral("成本价"), 70),
                        GridColumn(QStringLiteral("SJQTY"), QStringLiteral("实际数量"), 70).sum(),
                        GridColumn(QStringLiteral("YK"), QStringLiteral("盈亏数"), 60).sum(),
                        GridColumn(QStringLiteral("JE"), QStringLiteral("盈亏金额"), 80).sum()},
        .reportKey = "PDD.rmf",
        .reportDataSet = "ADOQuery2",
    };
}

} // namespace

TFrm_pdcx::TFrm_pdcx(QWidget *owner) : VoucherQueryWindowBase(owner, countQuery())
{
    // A value computed from empty quantities is an empty amount, whatever the rows hold.
    lines().setFieldType(QStringLiteral("JE"), FieldType::Money);
    lines().addLookupField(QStringLiteral("lkname"), QStringLiteral("GOODSID"), &goods(), QStringLiteral("BM"),
                           QStringLiteral("MC"));
    lines().addLookupField(QStringLiteral("lkgg"), QStringLiteral("GOODSID"), &goods(), QStringLiteral("BM"),
                           QStringLiteral("GG"));
    lineGrid()->onDrawColumnCell = [this](int row, int column, CellColors &colors) {
        DBGridEh2DrawColumnCell(row, column, colors);
    };
    setInstance(Frm_pdcx);
}

void TFrm_pdcx::DBGridEh2DrawColumnCell(int row, int, CellColors &colors)
{
    const Field &yk = lines().fieldByName(u"YK");
    const QVariant v = lines().valueAt(row, yk);
    // Rounded to a whole number, halves to the even one; empty counts as 0.
    const qint64 difference = v.isValid() ? Money::fromDouble(v.toDouble()).roundedToInteger() : 0;
    if (difference > 0) {
        colors.background = Qt::yellow;
        colors.foreground = Qt::blue;
    } else if (difference < 0) {
        colors.background = QColor(0, 128, 128); // teal
        colors.foreground = Qt::black;
    }
}

std::optional<QString> TFrm_pdcx::RMReport1GetValue(const QString &name) const
{
    if (name == u"\"DH\"")
        return voucherText(QStringLiteral("DH"));
    // The day of printing, not of the count.
    if (name == u"\"RQ\"")
        return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    return std::nullopt;
}
