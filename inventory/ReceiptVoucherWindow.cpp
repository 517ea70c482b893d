// Un_rksr: the goods receipt window "入库输入": the supplier chosen by its short name, the header
// row made at the first edit or the save, lines at the goods' cost price beside the sale price.
#include "ReceiptVoucherWindow.h"

#include "DBControls.h"
#include "DBGrid.h"
#include "InventoryDataModule.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Runs the entry of one goods receipt on top of the shared voucher window, adding a supplier and
// sale-price figures. The constructor wires the header and line datasets to their lookups,
// calculated fields and controls; the base then calls back through the overridden hooks to open
// lookups, fill a line from the chosen goods and answer print variables. Header controls are bound
// to ADOQM and line columns to ADOQD, while ADOTable1 serves both the supplier list and the
// header's supplier lookup.
Tfrm_rksr *frm_rksr = nullptr;

namespace {

// Groups thousands and keeps two decimals, so 1234.5 shows as 1,234.50.
const QString kMoneyFormat = QStringLiteral("#,##0.00");

} // namespace

// The last two strings name the reopen button and then the confirm button. DMjxc must exist before
// this window, since the supplier query takes its connection here.
Tfrm_rksr::Tfrm_rksr(QWidget *owner)
    : VoucherWindowBase(owner, ReceiptVoucher,
                        {QStringLiteral("入库输入"), QStringLiteral("入库单输入"), QStringLiteral("入库单号"),
                         QStringLiteral("入库日期"), QStringLiteral("RzBitBtn5"), QStringLiteral("RzBitBtn6")}),
      ADOTable1(DMjxc->ADOConnection1)
{
    setObjectName(QStringLiteral("frm_rksr"));

    ADOTable1.setSql(QStringLiteral("SELECT * FROM GOODSSUPP"));
    ADOTable1.setReadOnly(true);
    ADOQM.addLookupField(QStringLiteral("lksp"), QStringLiteral("SUPBM"), &ADOTable1, QStringLiteral("BM"),
                         QStringLiteral("SHORTNAME"));
    ADOQM.onNewRecord = [this](DataSet &header) { ADOQMNewRecord(header); };

    ADOQD.addLookupField(QStringLiteral("lkGOODSID"), QStringLiteral("GOODSID"), &ADOTable3, QStringLiteral("BM"),
                         QStringLiteral("BM"));
    ADOQD.addLookupField(QStringLiteral("lkmc"), QStringLiteral("GOODSID"), &ADOTable3, QStringLiteral("BM"),
                         QStringLiteral("MC"))
        .setReadOnly(true);
    // These names must match the ones ADOQDCalcFields fills and the grid columns show.
    for (const char *name : {"clSprice", "clJe", "clCJ", "clLRJe"})
        ADOQD.addCalculatedField(QLatin1String(name), FieldType::Money).setDisplayFormat(kMoneyFormat);
    ADOQD.onCalcFields = [this](DataSet &lines) { ADOQDCalcFields(lines); };

    // PRICE stays editable because the goods' cost price is only a starting value; the figures
    // derived from it are read-only.
    setLineColumns(
        {
            GridColumn(QStringLiteral("GOODSID"), QStringLiteral("编码"), 100).footer(QStringLiteral("合计")).button(),
            GridColumn(QStringLiteral("lkmc"), QStringLiteral("名称"), 200).readOnlyColumn(),
            GridColumn(QStringLiteral("PRICE"), QStringLiteral("单价|进价"), 80).format(kMoneyFormat),
            GridColumn(QStringLiteral("clSprice"), QStringLiteral("单价|售价"), 80).readOnlyColumn(),
            GridColumn(QStringLiteral("clCJ"), QStringLiteral("单价|差价"), 70).readOnlyColumn(),
            GridColumn(QStringLiteral("QTY"), QStringLiteral("数量"), 70).sum(),
            GridColumn(QStringLiteral("clJe"), QStringLiteral("金额|进货"), 90).readOnlyColumn().sum(),
            GridColumn(QStringLiteral("clLRJe"), QStringLiteral("金额|销售"), 90).readOnlyColumn(),
        },
        {
            GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 100),
            GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 240),
        });

    // The list shows SHORTNAME but stores the supplier's BM in SUPBM. The label below is bound to
    // the same field, so it shows the code behind the chosen name.
    RzDBLookupComboBox2 = new DBLookupComboBox(RzEdit1->parentWidget());
    RzDBLookupComboBox2->setObjectName(QStringLiteral("RzDBLookupComboBox2"));
    RzDBLookupComboBox2->setListSource(&ADOTable1, QStringLiteral("BM"), QStringLiteral("SHORTNAME"));
    RzDBLookupComboBox2->setDataField(&ADOQM, QStringLiteral("SUPBM"));
    RzDBLabel2 = new DBLabel(RzEdit1->parentWidget());
    RzDBLabel2->setObjectName(QStringLiteral("RzDBLabel2"));
    RzDBLabel2->setDataField(&ADOQM, QStringLiteral("SUPBM"));
    RzDBLabel2->setMinimumWidth(80);
    auto *supplierLabel = new QLabel(QStringLiteral("供应商"), RzEdit1->parentWidget());
    supplierLabel->setBuddy(RzDBLookupComboBox2);

    QGridLayout *header = headerLayout();
    header->addWidget(numberLabel(), 0, 0);
    header->addWidget(RzEdit1, 0, 1);
    header->addWidget(supplierLabel, 0, 2);
    header->addWidget(RzDBLookupComboBox2, 0, 3);
    header->addWidget(RzDBLabel2, 0, 4);
    header->addWidget(dateLabel(), 1, 0);
    header->addWidget(RzDBDateTimeEdit1, 1, 1);
    header->addWidget(remarkLabel(), 1, 2);
    header->addWidget(RzDBEdit1, 1, 3, 1, 2);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 2);

    // A receipt starts with its supplier.
    setEntryOrder({RzDBLookupComboBox2, RzDBDateTimeEdit1, RzDBEdit1}, RzDBLookupComboBox2);
    // The buttons are found by the names handed to the base constructor, so a rename must be made
    // in both places; otherwise findChild returns null and the click stays unconnected.
    connect(findChild<QPushButton *>(QStringLiteral("RzBitBtn5")), &QPushButton::clicked, this,
            &Tfrm_rksr::RzBitBtn5Click);
    connect(findChild<QPushButton *>(QStringLiteral("RzBitBtn6")), &QPushButton::clicked, this,
            &Tfrm_rksr::RzBitBtn6Click);
    setInstance(frm_rksr);
}

// The two button numbers have the opposite roles in the issue window, where RzBitBtn5 confirms.
void Tfrm_rksr::RzBitBtn5Click()
{
    ReopenVoucher();
}

void Tfrm_rksr::RzBitBtn6Click()
{
    ConfirmVoucher();
}

// Closing first makes the open run the SELECT again, so the supplier list is read afresh each
// time.
void Tfrm_rksr::openLookups()
{
    ADOTable1.close();
    ADOTable1.open();
    VoucherWindowBase::openLookups();
}

// Runs when a header row is created, so the receipt date is stamped at that moment and not when
// the window opens an empty voucher.
void Tfrm_rksr::ADOQMNewRecord(DataSet &header)
{
    header.fieldByName(u"SRRQ").setDateTime(stampTime());
}

// The cost price is taken whether or not the goods came from a search, so the flag is ignored.
void Tfrm_rksr::takeGoods(const DataSet &goods, bool)
{
    ADOQD.fieldByName(u"PRICE").setValue(goodsValue(goods, u"JJ"));
}

// With PRICE 8, a sale price of 10 and QTY 5, clJe is 40, clCJ is 2 and clLRJe is 50. For an
// unknown code at the same cost, clCJ becomes -8 and clLRJe 0.
void Tfrm_rksr::ADOQDCalcFields(DataSet &lines)
{
    // The sale price of a code the dictionary does not know is 0.
    Money sale;
    // Lines can be calculated while the goods dictionary is closed; the sale price then stays 0
    // and no lookup is tried.
    if (ADOTable3.isActive()) {
        const QVariant dj = ADOTable3.lookupValue(u"BM", lines.fieldByName(u"GOODSID").value(), u"DJ");
        if (dj.isValid())
            sale = dj.value<Money>();
    }
    const Money price = lines.fieldByName(u"PRICE").asMoney();
    const Money qty = lines.fieldByName(u"QTY").asMoney();
    lines.fieldByName(u"clSprice").setMoney(sale);
    lines.fieldByName(u"clJe").setMoney(price * qty);
    lines.fieldByName(u"clCJ").setMoney(sale - price);
    lines.fieldByName(u"clLRJe").setMoney(sale * qty);
}

// The quotes are part of the variable's name. The supplier is read from the controls, as code,
// colon and short name, such as 01:ABC; other names return no value.
std::optional<QString> Tfrm_rksr::headerVariable(const QString &name) const
{
    if (name == u"\"SP\"")
        return RzDBLabel2->text() + u':' + RzDBLookupComboBox2->currentText();
    return std::nullopt;
}
